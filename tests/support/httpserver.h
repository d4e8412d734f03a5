#pragma once
// A small HTTP server on 127.0.0.1 for tests of the web view: it serves
// what the test registers per path, counts the requests per path, and can
// stall or break off a response in the middle of its body.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

class HttpServer : public QObject {
  public:
    enum class Ending {
        Complete, // the whole body, then the connection closes
        Stall,    // the first part of the body, then nothing more
        Break,    // the first part of the body, then the connection closes
    };

    struct Response {
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QByteArray extraHeaders; // each line ended by CR LF
        Ending ending = Ending::Complete;
    };

    HttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }

    [[nodiscard]] QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    void route(const QString& path, const Response& response) { m_routes[path] = response; }

    // A page whose whole area is one link, so that a click anywhere follows
    // it. The title is set once the page has loaded.
    void page(const QString& path, const QString& title, const QString& link)
    {
        Response r;
        r.body = QStringLiteral("<!DOCTYPE html><html style=\"height:100%\"><head>"
                                "<meta name=\"color-scheme\" content=\"light\"><link rel=\"icon\" "
                                "href=\"data:,\"></head>"
                                "<body style=\"margin:0;height:100%\" "
                                "onload=\"document.title='%1'\">"
                                "<a href=\"%2\" style=\"display:block;height:100%;font:20px "
                                "sans-serif\">%1: go to %2</a></body></html>")
                     .arg(title, link)
                     .toUtf8();
        r.extraHeaders = "Cache-Control: no-store\r\n";
        route(path, r);
    }

    [[nodiscard]] int requests(const QString& path) const { return m_counts.value(path); }
    [[nodiscard]] int totalRequests() const
    {
        int n = 0;
        for (int c : m_counts)
            n += c;
        return n;
    }

    // The bytes of a stalled or broken response sent before it stops.
    static constexpr int kFirstPart = 64 * 1024;

  private:
    void serve(QTcpSocket* socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& buffer = m_pending[socket];
            buffer += socket->readAll();
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            m_pending.remove(socket);
            disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
            const QString path = QString::fromLatin1(requestLine.value(1));
            ++m_counts[path];
            respond(socket, path);
        });
    }

    void respond(QTcpSocket* socket, const QString& path)
    {
        const auto found = m_routes.constFind(path);
        if (found == m_routes.constEnd()) {
            socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const Response& r = *found;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + r.contentType +
                      "\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\n" +
                      r.extraHeaders + "Connection: close\r\n\r\n");
        switch (r.ending) {
        case Ending::Complete:
            socket->write(r.body);
            socket->disconnectFromHost();
            break;
        case Ending::Stall:
            socket->write(r.body.left(kFirstPart));
            break;
        case Ending::Break: {
            socket->write(r.body.left(kFirstPart));
            // Long enough for the client to start writing the file.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(1000, this, [guard] {
                if (guard)
                    guard->abort();
            });
            break;
        }
        }
    }

    QTcpServer m_server;
    QMap<QString, Response> m_routes;
    QMap<QString, int> m_counts;
    QMap<QTcpSocket*, QByteArray> m_pending;
};
