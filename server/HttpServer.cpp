#include "HttpServer.h"

#include "Accounts.h"
#include "TextUtil.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>

namespace norix::server {

namespace {
std::mutex g_logMutex;

void Send(httplib::Response& res, const TServiceAnswer& answer) {
    res.status = answer.status;
    res.set_content(answer.body, answer.contentType.c_str());
    res.set_header("X-Norix-Label", answer.label);
}
} // namespace

THttpServer::THttpServer(const TService& service, std::ostream* log)
    : m_service(service), m_log(log), m_server(std::make_unique<httplib::Server>()) {
    auto& s = *m_server;
    s.set_payload_max_length(kMaxSoapBodyBytes);
    s.set_read_timeout(30, 0);
    s.set_write_timeout(30, 0);
    s.set_keep_alive_max_count(100);
    s.new_task_queue = [] { return new httplib::ThreadPool(8); };

    s.Post(R"(/mds/([A-Za-z]+\.ashx))", [this](const httplib::Request& req, httplib::Response& res) {
        const auto t0 = std::chrono::steady_clock::now();
        if (req.body.size() > kMaxBodyBytes) { // only SOAP calls may be larger
            res.status = 413;
            res.set_content(ErrorDocument("too-large", "请求过大"), "text/xml; charset=utf-8");
            return;
        }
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
    s.Get(R"(/mds/pages/([a-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
        // Decoded as a form ("+" is a blank), as the client encodes the follows page address.
        const size_t query = req.target.find('?');
        const auto params = query == std::string::npos ? std::map<std::string, std::string>()
                                                       : ParseFormBody(req.target.substr(query + 1));
        Send(res, m_service.webPage(req.matches[1], params));
    });
    s.Get(R"(/mds/+((?:help|ad)/[a-z.]*))", // "/+": the menu appends "/help/help.doc" to the base address
          [this](const httplib::Request& req, httplib::Response& res) {
              Send(res, m_service.sitePage(req.matches[1]));
          });
    s.Get("/mds/NorixWechartInterface.asmx", [this](const httplib::Request& req, httplib::Response& res) {
        TServiceRequest request;
        request.host = req.get_header_value("Host");
        Send(res, m_service.messagingDescription(request));
    });
    s.Post("/mds/NorixWechartInterface.asmx", [this](const httplib::Request& req, httplib::Response& res) {
        TServiceRequest request;
        request.endpoint = "NorixWechartInterface.asmx";
        request.body = req.body;
        request.remoteAddr = req.remote_addr;
        request.host = req.get_header_value("Host");
        Send(res, m_service.messagingCall(request, req.get_header_value("SOAPAction")));
    });
    s.Get(R"(/mds/docs/([A-Za-z0-9_.]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const TServiceAnswer answer = m_service.templateFile(req.matches[1]);
        res.status = answer.status;
        res.set_content(answer.body, answer.contentType.c_str());
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const std::string code = res.status == 413   ? "too-large"
                                     : res.status == 404 ? "not-found"
                                                         : "bad-request";
            res.set_content(ErrorDocument(code, "请求无法处理（HTTP " + std::to_string(res.status) + "）"),
                            "text/xml; charset=utf-8");
        }
    });
    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (!m_log) return;
        // Method, path, command, status and time only: bodies may carry passwords.
        std::string label;
        for (char c : res.get_header_value("X-Norix-Label").substr(0, 48))
            label += (c > ' ' && c < 127) ? c : '_'; // no line breaks from a command name into the log
        const std::string ms = res.get_header_value("X-Norix-Ms");
        std::lock_guard lock(g_logMutex);
        *m_log << NowText() << ' ' << req.method << ' ' << req.path << ' ' << (label.empty() ? "-" : label)
               << ' ' << res.status << ' ' << (ms.empty() ? "0" : ms) << "ms\n";
        m_log->flush();
    });
}

THttpServer::~THttpServer() = default;

int THttpServer::bind(const std::string& host, int port) {
    if (port == 0) return m_server->bind_to_any_port(host);
    return m_server->bind_to_port(host, port) ? port : -1;
}

void THttpServer::listen() {
    m_server->listen_after_bind();
}

void THttpServer::stop() {
    m_server->stop();
}

bool THttpServer::running() const {
    return m_server->is_running();
}

} // namespace norix::server
