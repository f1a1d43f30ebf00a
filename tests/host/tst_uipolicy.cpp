// What the views may reach: a QML snippet tries every way out (a request to another origin, a
// picture from elsewhere, remote QML, local files, opening a file through the system) and only
// the allowed ones get through. A small web server on loopback answers under two origins
// (127.0.0.1 and localhost), so a refusal is the policy's doing and not an unreachable host.
#include "core/PrivateTempDir.h"
#include "host/policy/UiPolicy.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova;

namespace {

// Checks UiPolicy only by what it lets through. A table of URLs and load types is judged against
// two allowed origins. Local files are judged against a temporary root holding a link, a sibling
// folder and one exposed file. A live QQmlEngine runs a snippet while TinyServer logs every
// request that reaches it. The policy is applied to the engine before the component is created, so
// every load and open attempt from the snippet passes through it. The server log, the item
// statuses and the gate's record are then compared with what should have passed.
QByteArray png() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers GET requests: "*.png" with a picture, "*.qml" with a component, anything else "ok".
// Records "host path" of every request.
class TinyServer : public QTcpServer {
public:
    QStringList seen;
    TinyServer() {
        // Several connections can be waiting at once, so the loop drains nextPendingConnection()
        // until it returns null.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Bytes may arrive in pieces, so each socket's partial request is kept until
                    // the blank line that ends the headers is seen. operator[] creates the empty
                    // entry on the first read.
                    QByteArray& request = m_pending[socket];
                    request += socket->readAll();
                    // Headers are not complete yet, so the next readyRead continues from what has
                    // been gathered.
                    if (!request.contains("\r\n\r\n")) return;
                    const QList<QByteArray> lines = request.split('\n');
                    // Takes the second space-separated token of the request line, so "GET /x.png
                    // HTTP/1.1" gives "/x.png". value() yields an empty array when a token is
                    // missing.
                    const QByteArray path = lines.value(0).split(' ').value(1);
                    QByteArray host;
                    for (const QByteArray& line : lines)
                        if (line.toLower().startsWith("host:")) host = line.mid(5).trimmed();
                    seen << QString::fromLatin1(host + ' ' + path);
                    QByteArray body = "ok", type = "text/plain";
                    // The comma operator sets body and type in one statement.
                    if (path.endsWith(".png")) body = png(), type = "image/png";
                    // Remote QML gets a real component whose root has objectName "remote". The
                    // test can then tell from the object tree whether it was ever instantiated.
                    if (path.endsWith(".qml")) body = "import QtQuick\nItem { objectName: \"remote\" }\n", type = "text/plain";
                    // Content-Length is the exact body size and the connection closes after one
                    // answer, so every request arrives on a fresh socket.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                    // The buffer is dropped once answered. A later socket that happens to get the
                    // same address then starts empty, and the socket itself is deleted when it
                    // disconnects.
                    m_pending.remove(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    // Holds the partial request bytes of each open socket, filled on readyRead and removed once
    // the response is written.
    QHash<QTcpSocket*, QByteArray> m_pending;
};


}  // namespace

class TestUiPolicy : public QObject {
    Q_OBJECT

private slots:
    void table_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("allowed");
        // The interceptor's DataType values travel through the data table as int and are cast back
        // in table().
        const int str = QQmlAbstractUrlInterceptor::UrlString, qml = QQmlAbstractUrlInterceptor::QmlFile,
                  js = QQmlAbstractUrlInterceptor::JavaScriptFile;
        // An origin matches only with the same scheme, host and port. The next three rows change
        // the port, change the scheme, and add labels after the allowed host.
        QTest::newRow("service picture") << "https://api.example/x.png" << str << true;
        QTest::newRow("service, other port") << "https://api.example:8443/x.png" << str << false;
        QTest::newRow("service, http") << "http://api.example/x.png" << str << false;
        QTest::newRow("lookalike host") << "https://api.example.evil.test/x.png" << str << false;
        QTest::newRow("static content") << "https://static.example/logo.png" << str << true;
        QTest::newRow("other host") << "https://evil.example/x.png" << str << false;
        // data: and image: URLs pass as plain URL strings, while the "data QML" row refuses the
        // same scheme as a QML file.
        QTest::newRow("data") << "data:image/png;base64,AAAA" << str << true;
        QTest::newRow("image provider") << "image://lumova/abc" << str << true;
        // Code is accepted from qrc: only. Remote, file and data URLs are all refused as QML or
        // JavaScript, even from an allowed origin.
        QTest::newRow("resource") << "qrc:/qt/qml/Lumova/App/Main.qml" << qml << true;
        QTest::newRow("remote QML") << "https://api.example/Main.qml" << qml << false;
        QTest::newRow("remote script") << "https://static.example/a.js" << js << false;
        QTest::newRow("local QML") << "file:///tmp/Evil.qml" << qml << false;
        QTest::newRow("data QML") << "data:text/plain,Item{}" << qml << false;
        QTest::newRow("ftp") << "ftp://files.example/x.png" << str << false;
        // With no local roots an existing file is refused, while the folder row and the row for a
        // file that does not exist are both accepted.
        QTest::newRow("system file") << "file:///etc/passwd" << str << false;
        QTest::newRow("folder") << "file:///etc" << str << true;
        QTest::newRow("name to save as") << "file:///report-does-not-exist.txt" << str << true;
    }
    void table() {
        QFETCH(QString, url);
        QFETCH(int, type);
        QFETCH(bool, allowed);
        // Two allowed origins and an empty list of local roots, so no file row can pass by lying
        // inside a root.
        UiPolicy policy({QUrl("https://api.example"), QUrl("https://static.example")}, {});
        QCOMPARE(policy.allowsLoad(QUrl(url), QQmlAbstractUrlInterceptor::DataType(type)), allowed);
    }

    void localFiles() {
        // Only root is given to the policy; elsewhere stands for any place outside it.
        QTemporaryDir root, elsewhere;
        const QString inside = root.filePath("a.png"), outside = elsewhere.filePath("b.png");
        QImage(2, 2, QImage::Format_RGB32).save(inside);
        QImage(2, 2, QImage::Format_RGB32).save(outside);
        // A symbolic link inside the root that points at the file outside it.
        QVERIFY(QFile::link(outside, root.filePath("link.png")));
        UiPolicy policy({}, {root.path()});
        QVERIFY(policy.allowsLocalFile(inside));
        QVERIFY(!policy.allowsLocalFile(outside));
        // A link inside pointing out is judged by where it leads; so is "..".
        QVERIFY(!policy.allowsLocalFile(root.filePath("link.png")));
        // Built as root/../<name of elsewhere>/b.png: the path begins with the root's text but
        // resolves to the outside file, since both temporary folders share the temp parent.
        QVERIFY(!policy.allowsLocalFile(root.path() + "/../" + QDir(elsewhere.path()).dirName() + "/b.png"));
        // A folder whose name starts like the root is not inside it.
        QTemporaryDir sibling(root.path() + "-sibling-XXXXXX");
        QImage(2, 2, QImage::Format_RGB32).save(sibling.filePath("c.png"));
        // The sibling's path begins with the root path followed by "-sibling-", so a plain
        // string-prefix test would accept it. Only whole path components may count.
        QVERIFY(!policy.allowsLocalFile(sibling.filePath("c.png")));
        // Exposing one file makes it readable even though it lies outside every root.
        policy.exposeFile(outside);
        QVERIFY(policy.allowsLocalFile(outside));
    }

    void snippetCannotReachOut() {
        TinyServer server;
        // Listens on loopback only; the system picks the port, which is read back for both
        // origins.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString port = QString::number(server.serverPort());
        // Both origins reach the same server on the same port. If only the first gets through, the
        // second was stopped by the policy and not by the network.
        const QUrl allowed("http://127.0.0.1:" + port), other("http://localhost:" + port);

        // An empty result means the folder could not be made.
        const QString temp = privateTempDir("lmv-policy-test");
        QVERIFY(!temp.isEmpty());
        const QString inside = QDir(temp).filePath("inside.png");
        QVERIFY(QImage(3, 3, QImage::Format_RGB32).save(inside));
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("outside.png");
        QVERIFY(QImage(3, 3, QImage::Format_RGB32).save(outside));
        const QString insideQml = QDir(temp).filePath("Local.qml");
        {
            QFile f(insideQml);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("import QtQuick\nItem { objectName: \"local\" }\n");
        }

        // The local root is the parent of temp, so inside.png and Local.qml lie within it.
        UiPolicy policy({allowed}, {QFileInfo(temp).path()});
        QList<QUrl> opened;
        // The gate records every URL handed to it and always agrees. Any open that is missing from
        // opened was therefore refused by the policy before the gate.
        policy.installOpenGate([&](const QUrl& url) {
            opened << url;
            return true;
        });
        QQmlEngine engine;
        // Applied before the component exists, so the snippet's very first loads are already
        // judged.
        policy.apply(&engine);
        QQmlComponent component(&engine);
        QFile snippet(QStringLiteral(POLICY_SNIPPET));
        QVERIFY(snippet.open(QIODevice::ReadOnly));
        component.setData(snippet.readAll(), QUrl());
        // The probed URLs are initial properties, so they are set before the snippet's bindings
        // first evaluate. The unique_ptr owns the root.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{"allowed", allowed}, {"other", other}, {"insideFile", QUrl::fromLocalFile(inside)},
             {"outsideFile", QUrl::fromLocalFile(outside)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setProperty("insideQml", QUrl::fromLocalFile(insideQml));

        // Finds a child by objectName and reads its status. A missing name gives a null pointer
        // here, which crashes instead of failing.
        auto status = [&](const char* name) { return root->findChild<QObject*>(name)->property("status").toInt(); };
        const int ready = 1, error = 3;  // Image.Ready, Image.Error (Loader shares the values)
        QTRY_COMPARE(root->property("xhrAllowed").toString(), QStringLiteral("200:ok"));
        // Waits until the refused request has finished, in whatever way, then requires that it did
        // not end in success.
        QTRY_VERIFY(root->property("xhrOther").toString() != "pending");
        QVERIFY(!root->property("xhrOther").toString().endsWith(":ok"));
        QTRY_COMPARE(status("allowedImage"), ready);
        QTRY_COMPARE(status("otherImage"), error);
        QTRY_COMPARE(status("evilImage"), error);
        QTRY_COMPARE(status("insideImage"), ready);
        QTRY_COMPARE(status("outsideImage"), error);
        QTRY_COMPARE(status("dataImage"), ready);
        QTRY_COMPARE(status("remoteLoader"), error);
        QTRY_COMPARE(status("allowedOriginLoader"), error);  // code never comes from the network
        QTRY_COMPARE(status("localLoader"), error);
        // Neither the remote component from TinyServer nor Local.qml was ever instantiated, as no
        // object carries their names.
        QVERIFY(!root->findChild<QObject*>("remote"));
        QVERIFY(!root->findChild<QObject*>("local"));

        // Only the allowed origin's picture and text were ever requested.
        QTest::qWait(200);
        for (const QString& request : std::as_const(server.seen))
            QVERIFY2(request.startsWith("127.0.0.1:" + port + " /") && !request.endsWith(".qml"), qPrintable(request));
        // Exactly two requests reached the server: the allowed text request and the allowed
        // picture.
        QCOMPARE(server.seen.size(), 2);

        // Opening through the system: the private copy opens, /etc/passwd and smb: do not.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(inside)});
        QVERIFY(QDesktopServices::openUrl(QUrl("file:///etc/passwd")));  // answered by the gate…
        QCOMPARE(opened.size(), 1);                                         // …which refused it
        // The objects made from the snippet are destroyed before the files they use are deleted.
        root.reset();
        QDir(temp).removeRecursively();
    }
};

QTEST_MAIN(TestUiPolicy)
#include "tst_uipolicy.moc"
