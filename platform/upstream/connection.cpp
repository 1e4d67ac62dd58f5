#include "platform/upstream/connection.hpp"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform {

bool upstream_connection::nothing_buffered() {
    if (buffer.size() > 0) {
        return false;
    }
    if (secure) {
        SSL* tls = secure->native_handle();
        return !SSL_has_pending(tls) && BIO_pending(SSL_get_rbio(tls)) == 0;
    }
    return true;
}

bool upstream_connection::nothing_received() {
    char byte;
    const ssize_t peeked = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace platform
