#pragma once
// Certificates made while a test runs, with OpenSSL: a certificate
// authority of the test's own and the server certificates it signs,
// written as PEM files into a folder, so that no key is kept in the
// repository and no certificate there can expire.

#include <filesystem>
#include <memory>
#include <string>

namespace test_support {

// What a TLS server presents: its certificate and its private key.
struct server_identity {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

class test_authority {
public:
    // A new authority, its certificate written to FOLDER/NAME.pem.
    test_authority(std::filesystem::path folder, const std::string& name);
    ~test_authority();
    test_authority(const test_authority&) = delete;
    test_authority& operator=(const test_authority&) = delete;

    // The authority's certificate, as a trust store takes it.
    const std::filesystem::path& certificate() const;

    // A server certificate signed by this authority and valid from an hour
    // ago for a day, for the subject alternative names as OpenSSL's
    // configuration writes them ("DNS:localhost,IP:127.0.0.1"), written to
    // FOLDER/NAME.pem with its key in FOLDER/NAME.key.
    server_identity issue(const std::string& name, const std::string& alt_names);

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace test_support
