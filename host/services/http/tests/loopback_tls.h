// A TLS server on 127.0.0.1 for the HTTP service tests. Its certificate,
// made by openssl for 127.0.0.1, is made the trusted authority of this test
// process (GIO's default TLS database), so libsoup and GIO check it as they
// check any server, with every check on. Each connection is handed, after
// the handshake, to the conversation given, on a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nb::http::fixtures {

class LoopbackTls {
 public:
  using Conversation = std::function<void(GIOStream* tls)>;

  LoopbackTls(const std::filesystem::path& dir, Conversation conversation) : conversation_(std::move(conversation)) {
    std::filesystem::create_directories(dir);
    const auto key = dir / "tls-key.pem", cert = dir / "tls-cert.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                key.string() + "' -out '" + cert.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl made no certificate");
    certificate_ = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
    GTlsDatabase* trusted = g_tls_file_database_new(cert.c_str(), nullptr);
    if (!certificate_ || !trusted) throw std::runtime_error("no test certificate");
    g_tls_backend_set_default_database(g_tls_backend_get_default(), trusted);
    g_object_unref(trusted);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 16) != 0)
      throw std::runtime_error("cannot listen");
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_all(); });
  }

  ~LoopbackTls() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& t : conversations_) t.join();
    ::close(listener_);
    g_tls_backend_set_default_database(g_tls_backend_get_default(), nullptr);
    g_object_unref(certificate_);
  }
  LoopbackTls(const LoopbackTls&) = delete;
  LoopbackTls& operator=(const LoopbackTls&) = delete;

  std::string url(const std::string& path = "") const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

  // Reads a request head (up to the blank line) from `stream`; "" when the
  // peer closed first.
  static std::string read_head(GInputStream* stream) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (g_input_stream_read(stream, &c, 1, nullptr, nullptr) != 1) return "";
      head += c;
    }
    return head;
  }

  static void write_all(GOutputStream* stream, const std::string& data) {
    g_output_stream_write_all(stream, data.data(), data.size(), nullptr, nullptr, nullptr);
  }

 private:
  void accept_all() {
    for (;;) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      conversations_.emplace_back([this, fd] { converse(fd); });
    }
  }

  void converse(int fd) {
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    GSocketConnection* plain = g_socket_connection_factory_create_connection(socket);
    GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(plain), certificate_, nullptr);
    if (tls && g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) conversation_(tls);
    if (tls) {
      g_io_stream_close(tls, nullptr, nullptr);
      g_object_unref(tls);
    }
    g_object_unref(plain);
    g_object_unref(socket);
  }

  Conversation conversation_;
  GTlsCertificate* certificate_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> conversations_;  // acceptor thread only, until joined
};

}  // namespace nb::http::fixtures
