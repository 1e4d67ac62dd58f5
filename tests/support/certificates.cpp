/*
 * Makes X.509 certificates in memory with OpenSSL and writes them out as PEM files. Both the
 * authority and its server certificates take the same path: a fresh key, an unsigned certificate,
 * its extensions, the signature, then the file. Signing follows the last change, because the
 * signature covers all the fields and extensions. The authority signs itself on construction and
 * keeps its key in memory only; issuing reuses that key and advances the serial counter, so calls
 * on one authority must not overlap.
 */
#include "tests/support/certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace test_support {

namespace {

struct free_key {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct free_certificate {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct free_file {
    void operator()(BIO* file) const { BIO_free(file); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, free_key>;
using certificate_ptr = std::unique_ptr<X509, free_certificate>;

// Turns OpenSSL's null or non-positive results into an exception; the owning pointers free what
// was made so far as it unwinds.
void check(bool done, const char* what) {
    if (!done) {
        throw std::runtime_error(std::string("making a test certificate: ") + what + " failed");
    }
}

key_ptr new_key() {
    key_ptr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

// An extension as OpenSSL's configuration writes it ("critical,CA:TRUE");
// `issuer` is the certificate itself for the authority's own.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    // The context tells the extension parser which certificates to read: "hash" is computed from
    // the subject's public key, "keyid:always" is copied from the issuer's key identifier. The key
    // must therefore be set before this runs.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, value.c_str());
    // The certificate takes a copy, appended at the end for -1, so the extension made here still
    // has to be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate of `key` named `common_name`, not yet signed; without an
// issuer it is its own.
certificate_ptr new_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, long serial) {
    certificate_ptr certificate(X509_new());
    check(certificate != nullptr, "X509_new");
    X509* made = certificate.get();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(made, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made), serial);
    X509_gmtime_adj(X509_getm_notBefore(made), -3600);
    X509_gmtime_adj(X509_getm_notAfter(made), 86400);
    X509_set_pubkey(made, key);
    X509_NAME* name = X509_get_subject_name(made);
    // The name belongs to the certificate and is edited in place. The first -1 has the length
    // taken from the terminating null.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    // A verifier finds the issuer by matching this name with the authority's subject. For a
    // self-issued certificate the common name must already be in place, since the name is copied
    // here.
    X509_set_issuer_name(made, issuer ? X509_get_subject_name(issuer) : name);
    return certificate;
}

std::unique_ptr<BIO, free_file> new_file(const std::filesystem::path& path) {
    std::unique_ptr<BIO, free_file> file(BIO_new_file(path.c_str(), "w"));
    check(file != nullptr, "BIO_new_file");
    return file;
}

void write_certificate(const std::filesystem::path& path, X509* certificate) {
    // The temporary file object lives to the end of this statement, which flushes and closes the
    // file before the function returns.
    check(PEM_write_bio_X509(new_file(path).get(), certificate) == 1, "PEM_write_bio_X509");
}

void write_key(const std::filesystem::path& path, EVP_PKEY* key) {
    // Without a cipher or passphrase the key is written unencrypted, so a server can load it
    // unattended.
    check(PEM_write_bio_PrivateKey(new_file(path).get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_bio_PrivateKey");
}

}  // namespace

struct test_authority::impl {
    std::filesystem::path folder;
    std::filesystem::path certificate_file;
    key_ptr key;
    certificate_ptr certificate;
    long issued = 1;  // serial numbers, the authority's own first
};

test_authority::test_authority(std::filesystem::path folder, const std::string& name)
    : impl_(std::make_unique<impl>()) {
    impl_->folder = std::move(folder);
    impl_->certificate_file = impl_->folder / (name + ".pem");
    impl_->key = new_key();
    impl_->certificate = new_certificate(impl_->key.get(), name, nullptr, impl_->issued);
    X509* made = impl_->certificate.get();
    add_extension(made, made, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(made, made, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(made, made, NID_subject_key_identifier, "hash");
    check(X509_sign(made, impl_->key.get(), EVP_sha256()) > 0, "X509_sign");
    write_certificate(impl_->certificate_file, made);
}

test_authority::~test_authority() = default;

const std::filesystem::path& test_authority::certificate() const { return impl_->certificate_file; }

server_identity test_authority::issue(const std::string& name, const std::string& alt_names) {
    const key_ptr key = new_key();
    X509* authority = impl_->certificate.get();
    // Incremented before use: the authority has serial 1, its first server certificate 2, the next
    // 3, so no two from one issuer share a number.
    const certificate_ptr certificate = new_certificate(key.get(), name, authority, ++impl_->issued);
    X509* made = certificate.get();
    add_extension(made, authority, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(made, authority, NID_key_usage, "critical,digitalSignature");
    add_extension(made, authority, NID_ext_key_usage, "serverAuth");
    add_extension(made, authority, NID_subject_alt_name, alt_names);
    add_extension(made, authority, NID_subject_key_identifier, "hash");
    add_extension(made, authority, NID_authority_key_identifier, "keyid:always");
    check(X509_sign(made, impl_->key.get(), EVP_sha256()) > 0, "X509_sign");
    // Files are opened for overwriting, so a name used twice, or the authority's own name,
    // replaces the earlier PEM file.
    server_identity identity{impl_->folder / (name + ".pem"), impl_->folder / (name + ".key")};
    write_certificate(identity.certificate, made);
    write_key(identity.key, key.get());
    return identity;
}

}  // namespace test_support
