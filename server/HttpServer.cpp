#include "HttpServer.h"

#include "Accounts.h"
#include "TextUtil.h"

#include <httplib.h>

#include <chrono>
#include <mutex>

namespace norix::server {

namespace {
std::mutex g_logMutex;

std::string PageHtml(const std::string& title, const std::string& text)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + XmlEscape(title) + "</title></head><body><h1>"
         + XmlEscape(title) + "</h1><p>" + XmlEscape(text) + "</p></body></html>";
}
} // namespace

THttpServer::THttpServer(const TService& service, std::ostream* log)
    : m_service(service), m_log(log), m_server(std::make_unique<httplib::Server>())
{
    auto& s = *m_server;
    s.set_payload_max_length(kMaxBodyBytes);
    s.set_read_timeout(30, 0);
    s.set_write_timeout(30, 0);
    s.set_keep_alive_max_count(100);
    s.new_task_queue = [] { return new httplib::ThreadPool(8); };

    s.Post(R"(/mds/([A-Za-z]+\.ashx))", [this](const httplib::Request& req, httplib::Response& res) {
        const auto t0 = std::chrono::steady_clock::now();
        TServiceRequest request;
        request.endpoint = req.matches[1];
        request.command = req.has_param("cmd") ? req.get_param_value("cmd") : std::string();
        request.body = req.body;
        request.remoteAddr = req.remote_addr;
        request.host = req.get_header_value("Host");
        const TServiceAnswer answer = m_service.handle(request);
        res.status = answer.status;
        res.set_content(answer.body, answer.contentType.c_str());
        res.set_header("X-Norix-Label", answer.label);
        res.set_header("X-Norix-Ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::steady_clock::now() - t0)
                                                          .count()));
    });
    s.Get(R"(/mds/pages/([a-z]+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(PageHtml("Norix 本地服务", "本页由 norix-server 提供：" + std::string(req.matches[1])),
                        "text/html; charset=utf-8");
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const std::string code = res.status == 413 ? "too-large" : res.status == 404 ? "not-found" : "bad-request";
            res.set_content(ErrorDocument(code, "请求无法处理（HTTP " + std::to_string(res.status) + "）"),
                            "text/xml; charset=utf-8");
        }
    });
    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (!m_log)
            return;
        // Method, path, command, status and time only: bodies may carry passwords.
        std::string label;
        for (char c : res.get_header_value("X-Norix-Label").substr(0, 48))
            label += (c > ' ' && c < 127) ? c : '_'; // no line breaks from a command name into the log
        const std::string ms = res.get_header_value("X-Norix-Ms");
        std::lock_guard lock(g_logMutex);
        *m_log << NowText() << ' ' << req.method << ' ' << req.path << ' ' << (label.empty() ? "-" : label) << ' '
               << res.status << ' ' << (ms.empty() ? "0" : ms) << "ms\n";
        m_log->flush();
    });
}

THttpServer::~THttpServer() = default;

int THttpServer::bind(const std::string& host, int port)
{
    if (port == 0)
        return m_server->bind_to_any_port(host);
    return m_server->bind_to_port(host, port) ? port : -1;
}

void THttpServer::listen() { m_server->listen_after_bind(); }

void THttpServer::stop() { m_server->stop(); }

bool THttpServer::running() const { return m_server->is_running(); }

} // namespace norix::server
