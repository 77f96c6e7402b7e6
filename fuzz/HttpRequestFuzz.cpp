// The HTTP request reader, the library and ours around it: any bytes sent on a connection are
// answered with an HTTP status line or the connection is closed, at once (the input ends with
// the sender's half of the connection), and the server serves the next request as before.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "HttpServer.h"
#include "Service.h"
#include "StoreWriter.h"

namespace {

using norix::fuzz::Check;

struct TServed {
    std::unique_ptr<norix::server::TService> service;
    std::unique_ptr<norix::server::THttpServer> http;
    int port = 0;
};

/// A server over an empty store, started once per run.
const TServed& Served() {
    static const std::unique_ptr<TServed> served = [] {
        auto s = std::make_unique<TServed>();
        const auto dir =
            std::filesystem::temp_directory_path() / ("norix-fuzz-http-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        {
            norix::server::TStoreWriter writer((dir / "store.db").string());
            writer.finish();
        }
        s->service = std::make_unique<norix::server::TService>(dir.string());
        s->http = std::make_unique<norix::server::THttpServer>(*s->service, nullptr);
        s->port = s->http->bind("127.0.0.1", 0);
        Check(s->port > 0 && s->http->start(), "the server starts");
        return s;
    }();
    return *served;
}

/// Sends `bytes`, ends the sending half, and reads what comes back until the server closes.
std::string Exchange(const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(Served().port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    Check(fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0,
          "the server takes a connection");
    const timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    const bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    close(fd);
    Check(!timedOut, "a request that has ended is answered or closed at once");
    return answer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = Exchange(norix::fuzz::InputText(data, size));
    Check(answer.empty() || answer.rfind("HTTP/1.", 0) == 0, "what comes back is HTTP");
    const std::string probe =
        Exchange("POST /mds/UserFactory.ashx HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                 "Content-Length: 11\r\n\r\ntype=udinfo");
    Check(probe.rfind("HTTP/1.1 200", 0) == 0, "the server goes on serving");
    return 0;
}
