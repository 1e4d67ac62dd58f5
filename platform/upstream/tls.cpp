#include "platform/upstream/tls.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>

namespace platform {

namespace ssl = boost::asio::ssl;

namespace {

bool is_ip_literal(const std::string& host) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    return !ec;
}

}  // namespace

ssl::context& upstream_tls::context() {
    if (!context_) {
        context_.emplace(ssl::context::tls_client);
        context_->set_default_verify_paths();
        context_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
    }
    return *context_;
}

void upstream_tls::prepare(ssl::stream<loop_socket&>& stream, const std::string& host, bool verify) {
    SSL* tls = stream.native_handle();
    const bool literal = is_ip_literal(host);
    if (!literal) {
        SSL_set_tlsext_host_name(tls, host.c_str());
    }
    if (!verify) {
        stream.set_verify_mode(ssl::verify_none);
        return;
    }
    stream.set_verify_mode(ssl::verify_peer);
    X509_VERIFY_PARAM* wanted = SSL_get0_param(tls);
    if (literal) {
        X509_VERIFY_PARAM_set1_ip_asc(wanted, host.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(wanted, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(wanted, host.c_str(), host.size());
    }
}

}  // namespace platform
