// The real tavlin executable in an enterprise's network, as IT meets it: a
// certificate authority of the company's own in Debian's system store, a
// proxy that asks for a password, a host name of another script, and back
// ends that refuse, reset, lead to a portal or come back later. Judged by what
// reaches the servers (the tests' own, on 127.0.0.1) and by the daily log.
#include "CodePage.h"
#include "LogReader.h"
#include "SampleSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One request as a server of the test's saw it.
struct Request {
    QByteArray target;             // as sent: a whole address when sent to a proxy
    QByteArray proxyAuthorization; // the header's value, or empty
    QByteArray acceptLanguage;     // the header's value, or empty
    QByteArray method;             // GET, POST, ...
};

// An HTTP server of the test's own on 127.0.0.1: it reads each request's
// head, records it, and answers with what its rule gives (an empty answer
// resets the connection). Each answer closes its connection.
class TestServer : public QObject {
public:
    // A rule's answer that answers nothing and keeps the connection open.
    static inline const QByteArray kNoAnswer = QByteArrayLiteral("(no answer)");
    using Rule = std::function<QByteArray(const Request&)>;

    explicit TestServer(Rule rule) : m_rule(std::move(rule)) {
        connect(&m_server, &QTcpServer::newConnection, this, &TestServer::accept);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    int port() const { return m_server.serverPort(); }
    void setRule(Rule rule) { m_rule = std::move(rule); }

    QList<Request> requests;

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }
    void read(QTcpSocket* socket) {
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n")) {
            return;
        }
        Request request;
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        request.method = lines.value(0).split(' ').value(0);
        request.target = lines.value(0).split(' ').value(1);
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("proxy-authorization:")) {
                request.proxyAuthorization = line.mid(20).trimmed();
            }
            if (line.toLower().startsWith("accept-language:")) {
                request.acceptLanguage = line.mid(16).trimmed();
            }
        }
        m_heads.remove(socket);
        requests.append(request);
        const QByteArray answer = m_rule(request);
        if (answer == kNoAnswer) {
            m_silent.append(socket); // taken, never answered: a line that drops everything
            return;
        }
        if (answer.isEmpty()) {
            // A connection reset: closed with nothing lingering.
            const linger reset{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                         &reset, sizeof reset);
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->write(answer);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Rule m_rule;
    QList<QPointer<QTcpSocket>> m_silent;
    QHash<QTcpSocket*, QByteArray> m_heads;
};

QByteArray Answer(const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

QByteArray Page(const QString& title, const QByteArray& script = {}) {
    return Answer("200 OK", {},
                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title.toUtf8() +
                      "</title></head><body><p>" + title.toUtf8() + "</p><script>" + script +
                      "</script></body></html>");
}

// The login page's title: a page Tavlin knows.
const QString kLogin = QStringLiteral("用户登录");

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

QString Run(const QString& program, const QStringList& arguments, int* code = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (code != nullptr) {
        *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

} // namespace

class tst_Network : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failedLoadsSayWhyInTheLog_data();
    void failedLoadsSayWhyInTheLog();
    void startLeadingToAnotherOriginSaysWhere();
    void backEndDownAtStartIsShownWithoutAClick();
    void proxyThatAsksGetsTheVariablesCredentials();
    void wrongProxyCredentialsEndOnceWithoutRetries();
    void httpsGoesThroughItsOwnProxyWithItsCredentials();
    void nonAsciiHostAndPathAsABrowserSendsThem();
    void checkSaysTheStartTavlinSends_data();
    void checkSaysTheStartTavlinSends();
    void allowedOriginsNeverWidenAndTakeIPv6();
    void systemStoreAuthorityIsTrustedUntilRemoved();
    void aSilentLineAtTheStartComesBackByItself();
    void anInnerFailureKeepsThePlaceAndAsksAgainOnlyForAGet();
    void theEngineSpeaksChineseWhateverTheLocale_data();
    void theEngineSpeaksChineseWhateverTheLocale();

private:
    // A program folder with a copy of tavlin, configured with url (and the
    // lines of tavlin-config's further options).
    QString makeFolder(const QString& url, const QStringList& options = {});
    // Starts that copy with the test's HOME and runtime folder, and extra.
    QProcess* start(const QString& folder,
                    const QProcessEnvironment& extra = QProcessEnvironment());
    // The log's messages (deciphered, as UTF-8), oldest first.
    static QStringList Log(const QString& folder);
    static QString StartUrl(const QString& folder);

    std::unique_ptr<QTemporaryDir> m_work;
    QList<QProcess*> m_started;
};

void tst_Network::init() {
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QVERIFY(QDir(m_work->path()).mkpath(QStringLiteral("home")));
    QVERIFY(QDir(m_work->path()).mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(m_work->filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void tst_Network::cleanup() {
    for (QProcess* process : m_started) {
        process->kill();
        process->waitForFinished();
        delete process;
    }
    m_started.clear();
    m_work.reset();
}

QString tst_Network::makeFolder(const QString& url, const QStringList& options) {
    const QString folder = m_work->filePath(QStringLiteral("tavlin-%1").arg(m_started.size()));
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(TAVLIN_BIN_DIR "/tavlin"), folder + QStringLiteral("/tavlin"));
    int code = -1;
    const QString said =
        Run(QStringLiteral(TAVLIN_BIN_DIR "/tavlin-config"),
            QStringList{QStringLiteral("write"), folder, QStringLiteral("--url"), url,
                        QStringLiteral("--number"), QStringLiteral("4401000001"),
                        QStringLiteral("--name"), QStringLiteral("平安宾馆")} +
                options,
            &code);
    if (code != 0) {
        qWarning("tavlin-config: %s", qPrintable(said));
    }
    return folder;
}

QProcess* tst_Network::start(const QString& folder, const QProcessEnvironment& extra) {
    auto* process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "auto_proxy"}) {
        env.remove(QString::fromLatin1(proxy));
        env.remove(QString::fromLatin1(proxy).toUpper());
    }
    env.insert(QStringLiteral("HOME"), m_work->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_work->filePath(QStringLiteral("runtime")));
    for (const QString& name : extra.keys()) {
        env.insert(name, extra.value(name));
    }
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(folder);
    process->start(folder + QStringLiteral("/tavlin"));
    m_started.append(process);
    return process;
}

QStringList tst_Network::Log(const QString& folder) {
    QStringList messages;
    for (const QFileInfo& day :
         QDir(folder + QStringLiteral("/LogFiles")).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(day.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (QByteArray line : file.readAll().split('\n')) {
            line.chop(line.endsWith('\r') ? 1 : 0);
            const LogReader::ParsedLine parsed = LogReader::Parse(line.toStdString());
            std::string message(parsed.body);
            if (parsed.kind == LogReader::LineKind::Enciphered) {
                LogReader::Decipher(parsed.body, message);
            } else if (parsed.kind == LogReader::LineKind::Continuation) {
                continue;
            }
            messages.append(QString::fromStdString(CodePage::ToUtf8(message)));
        }
    }
    return messages;
}

QString tst_Network::StartUrl(const QString& folder) {
    // tavlin-config check prints the start URL exactly as Tavlin sends it.
    const QString check =
        Run(QStringLiteral(TAVLIN_BIN_DIR "/tavlin-config"), {QStringLiteral("check"), folder});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("start URL:  (\\S+)")).match(check);
    return match.captured(1);
}

void tst_Network::failedLoadsSayWhyInTheLog_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("refused") << "refused"
                             << "ERR_CONNECTION_REFUSED (-102) at http://127.0.0.1:";
    QTest::newRow("unknown host") << "unknown"
                                  << "ERR_NAME_NOT_RESOLVED (-105) at http://nowhere.test/";
    QTest::newRow("reset") << "reset"
                           << "(-10";
    QTest::newRow("HTTP error without a body")
        << "empty"
        << "HTTP error with an empty body (503) at http://127.0.0.1:";
}

void tst_Network::failedLoadsSayWhyInTheLog() {
    QFETCH(QString, kind);
    QFETCH(QString, says);
    TestServer resets([](const Request&) { return QByteArray(); });
    QVERIFY(resets.listen());
    QProcessEnvironment env;
    QString url = QStringLiteral("http://127.0.0.1:%1/inspect").arg(ClosedPort());
    if (kind == QLatin1String("unknown")) {
        // The engine's resolver finds no address for this host at once.
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                   QStringLiteral("--host-resolver-rules=MAP nowhere.test ~NOTFOUND"));
        url = QStringLiteral("http://nowhere.test/inspect");
    } else if (kind == QLatin1String("reset")) {
        url = QStringLiteral("http://127.0.0.1:%1/inspect").arg(resets.port());
    } else if (kind == QLatin1String("empty")) {
        resets.setRule([](const Request&) {
            return QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
        });
        url = QStringLiteral("http://127.0.0.1:%1/inspect").arg(resets.port());
    }
    const QString folder = makeFolder(url);
    start(folder, env);
    QTRY_VERIFY_WITH_TIMEOUT(!Log(folder).isEmpty(), 60000);
    const QStringList log = Log(folder);
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.first().startsWith(QStringLiteral("加载页面失败，错误：")),
             qPrintable(log.first()));
    QVERIFY2(log.first().contains(says), qPrintable(log.first()));
    // Where, without the query: it carries the enterprise's identity.
    QVERIFY2(log.first().endsWith(QStringLiteral("/inspect")), qPrintable(log.first()));
    QVERIFY(!log.first().contains(QStringLiteral("id=")));
}

void tst_Network::startLeadingToAnotherOriginSaysWhere() {
    // A captive portal: the start is sent on to a page of another origin.
    std::unique_ptr<TestServer> portal;
    portal = std::make_unique<TestServer>([&portal](const Request& request) {
        if (request.target.startsWith("/inspect")) {
            return Answer("302 Found",
                          "Location: http://localhost:" + QByteArray::number(portal->port()) +
                              "/portal?from=inspect\r\n",
                          {});
        }
        return Page(QStringLiteral("Hotel Wi-Fi: accept the terms"));
    });
    QVERIFY(portal->listen());
    const QString folder =
        makeFolder(QStringLiteral("http://127.0.0.1:%1/inspect").arg(portal->port()));
    start(folder);
    QTRY_VERIFY_WITH_TIMEOUT(!Log(folder).isEmpty(), 60000);
    const QString line = Log(folder).first();
    QVERIFY2(line.contains(QStringLiteral("the start page ended at http://localhost:%1 with the "
                                          "title 'Hotel Wi-Fi: accept the terms'")
                               .arg(portal->port())),
             qPrintable(line));
}

void tst_Network::backEndDownAtStartIsShownWithoutAClick() {
    // The back end resets every connection at first, then comes back.
    TestServer backEnd([](const Request&) { return QByteArray(); });
    QVERIFY(backEnd.listen());
    const QString folder =
        makeFolder(QStringLiteral("http://127.0.0.1:%1/inspect").arg(backEnd.port()));
    start(folder);
    // Tried at start and once more by itself, unasked.
    QTRY_VERIFY_WITH_TIMEOUT(backEnd.requests.size() >= 2, 60000);
    backEnd.setRule([](const Request&) { return Page(kLogin); });
    const qsizetype before = backEnd.requests.size();
    // Back within the next try's wait (10 s), with the whole start URL.
    QTRY_VERIFY_WITH_TIMEOUT(backEnd.requests.size() > before, 30000);
    const QString startUrl = StartUrl(folder);
    QCOMPARE(QString::fromUtf8(backEnd.requests.last().target),
             startUrl.mid(startUrl.indexOf(QLatin1Char('/'), 8)));
    // One line for the whole outage, however many tries it took.
    const QStringList log = Log(folder);
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.first().contains(QStringLiteral("(-10")), qPrintable(log.first()));
}

void tst_Network::proxyThatAsksGetsTheVariablesCredentials() {
    const QByteArray expected = "Basic " + QByteArray("officer:s@cret;1").toBase64();
    TestServer proxy([&expected](const Request& request) {
        if (request.proxyAuthorization != expected) {
            return Answer("407 Proxy Authentication Required",
                          "Proxy-Authenticate: Basic realm=\"corp\"\r\n",
                          "<title>Proxy Authentication Required</title>");
        }
        return Page(kLogin);
    });
    QVERIFY(proxy.listen());
    const QString folder = makeFolder(QStringLiteral("http://inspect.corp.test/inspect"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("http_proxy"),
               QStringLiteral("http://officer:s%40cret%3B1@127.0.0.1:%1/").arg(proxy.port()));
    QProcess* tavlin = start(folder, env);
    const auto answered = [&] {
        for (const Request& request : proxy.requests) {
            if (request.proxyAuthorization == expected) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 60000);
    // The start URL went through the proxy byte for byte.
    QCOMPARE(QString::fromUtf8(proxy.requests.last().target), StartUrl(folder));
    // The password is nowhere Tavlin writes.
    tavlin->terminate();
    QVERIFY(tavlin->waitForFinished(30000));
    const QString said = QString::fromUtf8(tavlin->readAll()) + Log(folder).join(u'\n');
    QVERIFY2(!said.contains(QStringLiteral("s@cret")) && !said.contains(QStringLiteral("s%40")),
             qPrintable(said));
}

void tst_Network::wrongProxyCredentialsEndOnceWithoutRetries() {
    TestServer proxy([](const Request&) {
        return Answer("407 Proxy Authentication Required",
                      "Proxy-Authenticate: Basic realm=\"corp\"\r\n",
                      "<title>Proxy Authentication Required</title>");
    });
    QVERIFY(proxy.listen());
    const QString folder = makeFolder(QStringLiteral("http://inspect.corp.test/inspect"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("HTTP_PROXY"),
               QStringLiteral("http://officer:wrong@127.0.0.1:%1").arg(proxy.port()));
    start(folder, env);
    QTRY_VERIFY_WITH_TIMEOUT(Log(folder).join(u'\n').contains(QStringLiteral("refused")), 60000);
    // Asked without, then once with the credentials; then nothing more, also
    // not after the first wait of an outage's retries (5 s).
    QTest::qWait(7000);
    QVERIFY2(proxy.requests.size() <= 2, qPrintable(QString::number(proxy.requests.size())));
    const QStringList log = Log(folder);
    // One line, which says what to mend.
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.first().contains(QStringLiteral("refused the user name and password of "
                                                 "HTTP_PROXY")),
             qPrintable(log.first()));
    QVERIFY2(!log.join(u'\n').contains(QStringLiteral("wrong")), qPrintable(log.join(u'\n')));
}

void tst_Network::httpsGoesThroughItsOwnProxyWithItsCredentials() {
    // An https back end: the tunnel is asked of https_proxy's proxy, with
    // https_proxy's credentials, not those of http_proxy.
    const QByteArray expected = "Basic " + QByteArray("secure:pw").toBase64();
    TestServer proxy([&expected](const Request& request) {
        if (request.proxyAuthorization != expected) {
            return Answer("407 Proxy Authentication Required",
                          "Proxy-Authenticate: Basic realm=\"corp\"\r\n", {});
        }
        return QByteArray(); // the tunnel goes nowhere: enough to see it was asked for
    });
    QVERIFY(proxy.listen());
    const QString folder = makeFolder(QStringLiteral("https://inspect.corp.test/inspect"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("http_proxy"),
               QStringLiteral("http://plain:other@127.0.0.1:%1").arg(proxy.port()));
    env.insert(QStringLiteral("https_proxy"),
               QStringLiteral("http://secure:pw@127.0.0.1:%1").arg(proxy.port()));
    start(folder, env);
    const auto tunnelled = [&] {
        for (const Request& request : proxy.requests) {
            if (request.target == "inspect.corp.test:443" &&
                request.proxyAuthorization == expected) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tunnelled(), 60000);
    for (const Request& request : proxy.requests) {
        QVERIFY(!request.proxyAuthorization.contains(QByteArray("plain:other").toBase64()));
    }
}

void tst_Network::nonAsciiHostAndPathAsABrowserSendsThem() {
    TestServer proxy([](const Request&) { return Page(kLogin); });
    QVERIFY(proxy.listen());
    const QString folder = makeFolder(QStringLiteral("http://检查.corp.test/入口"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    start(folder, env);
    QTRY_VERIFY_WITH_TIMEOUT(!proxy.requests.isEmpty(), 60000);
    // The host in its ACE form, the path percent-encoded UTF-8, the query as
    // Tavlin composes it.
    const QString query = StartUrl(folder).section(QLatin1Char('?'), 1);
    QVERIFY(!query.isEmpty());
    QCOMPARE(QString::fromUtf8(proxy.requests.first().target),
             QStringLiteral("http://") +
                 QString::fromLatin1(QUrl::toAce(QStringLiteral("检查.corp.test"))) +
                 QStringLiteral("/%E5%85%A5%E5%8F%A3?") + query);
    QVERIFY(proxy.requests.first().target.startsWith("http://xn--"));
}

void tst_Network::checkSaysTheStartTavlinSends_data() {
    QTest::addColumn<QByteArray>("identity");
    QTest::newRow("plain") << QByteArray("TypeCode=R01\nEnterpriseNumber=4401000001\n"
                                         "IdentitySerial=SN-1\nEnterpriseName=平安宾馆\n");
    // Blanks, signs of the query's own, a long serial whose Base64 text breaks
    // its lines, and a text that trims to nothing.
    QTest::newRow("awkward") << QByteArray("TypeCode= R 01 \nEnterpriseNumber=4401+/?&=#\n"
                                           "IdentitySerial=" +
                                           QByteArray(60, 'S') +
                                           "\nEnterpriseName=平安 宾馆（东区）%20\n"
                                           "OtherInfo=a&b=c;d\tе\nLongCode=\t\n");
    QTest::newRow("no identity file") << QByteArray();
}

void tst_Network::checkSaysTheStartTavlinSends() {
    // tavlin-config check and Tavlin take the start from the same folder: the
    // address check prints is the one the proxy receives, byte for byte.
    QFETCH(QByteArray, identity);
    TestServer proxy([](const Request&) { return Page(kLogin); });
    QVERIFY(proxy.listen());
    const QString folder = makeFolder(QStringLiteral("http://inspect.corp.test:8080/inspect/"));
    QFile file(folder + QStringLiteral("/InspectConfig/Identity.ini"));
    if (identity.isEmpty()) {
        QVERIFY(file.remove());
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Identity]\n" + identity);
        file.close();
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    start(folder, env);
    QTRY_VERIFY_WITH_TIMEOUT(!proxy.requests.isEmpty(), 60000);
    const QString checked = StartUrl(folder);
    QVERIFY(checked.startsWith(QStringLiteral("http://inspect.corp.test:8080/inspect/?id=")));
    QCOMPARE(QString::fromUtf8(proxy.requests.first().target), checked);
}

void tst_Network::allowedOriginsNeverWidenAndTakeIPv6() {
    // The start page sends the page on to an origin the list names (an IPv6
    // one), then to one written so that it cannot be read, then to one it
    // does not name: only the first may be reached.
    TestServer proxy([](const Request& request) {
        if (request.target.startsWith("http://inspect.corp.test/")) {
            return Page(kLogin, "setTimeout(function () {"
                                "  location.href = 'http://[2001:DB8::1]:8443/allowed';"
                                "}, 100);");
        }
        if (request.target.startsWith("http://[2001:db8::1]:8443/allowed")) {
            return Page(kLogin, "setTimeout(function () {"
                                "  location.href = 'http://unreadable.test/';"
                                "}, 100);");
        }
        return Page(QStringLiteral("elsewhere"));
    });
    QVERIFY(proxy.listen());
    // "unreadable.test" alone is no origin: it narrows, it does not widen.
    const QString folder = makeFolder(QStringLiteral("http://inspect.corp.test/inspect"));
    QFile config(folder + QStringLiteral("/InspectConfig/Config.ini"));
    QVERIFY(config.open(QIODevice::Append));
    config.write("[Browser]\r\nAllowedOrigins=http://[2001:db8::1]:8443/ unreadable.test\r\n");
    config.close();
    QProcessEnvironment env;
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    start(folder, env);
    const auto reached = [&](const QByteArray& prefix) {
        for (const Request& request : proxy.requests) {
            if (request.target.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reached("http://[2001:db8::1]:8443/allowed"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(Log(folder).join(u'\n').contains(
                                 QStringLiteral("the page may not go to http://unreadable.test")),
                             30000);
    QVERIFY(!reached("http://unreadable.test"));
    QVERIFY2(Log(folder).join(u'\n').contains(QStringLiteral("'unreadable.test' is not an origin")),
             qPrintable(Log(folder).join(u'\n')));
}

void tst_Network::systemStoreAuthorityIsTrustedUntilRemoved() {
    const QString anchors = QStringLiteral("/usr/local/share/ca-certificates");
    if (::geteuid() != 0 || !QFileInfo(anchors).isDir() ||
        QStandardPaths::findExecutable(QStringLiteral("update-ca-certificates")).isEmpty()) {
        QSKIP("changing the system's certificate store needs root and ca-certificates");
    }
    // The company's authority and the back end's certificate it signed.
    const QString keys = m_work->filePath(QStringLiteral("keys"));
    QDir().mkpath(keys);
    const auto openssl = [&](const QStringList& arguments) {
        int code = -1;
        const QString said = Run(QStringLiteral("openssl"), arguments, &code);
        QVERIFY2(code == 0, qPrintable(said));
    };
    const QString ca = keys + QStringLiteral("/ca");
    const QString server = keys + QStringLiteral("/server");
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             "/CN=Tavlin test company authority", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-keyout", ca + ".key", "-out",
             ca + ".crt"});
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
             server + ".key", "-out", server + ".csr"});
    QFile extensions(keys + QStringLiteral("/ext"));
    QVERIFY(extensions.open(QIODevice::WriteOnly));
    extensions.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    openssl({"x509", "-req", "-in", server + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
             "-CAcreateserial", "-days", "2", "-extfile", extensions.fileName(), "-out",
             server + ".crt"});
    SampleSite site;
    QVERIFY(site.start({QStringLiteral("--tls"), server + ".crt", server + ".key"}));
    const QString url = QStringLiteral("https://127.0.0.1:%1/inspect").arg(site.port());

    // Installed the Debian way; removed again whatever happens.
    // Named after the test's own folder: process ids repeat across the
    // process namespaces tests run in.
    const QString installed =
        anchors + QStringLiteral("/%1.crt").arg(QFileInfo(m_work->path()).fileName());
    // Removed as the store's own tool removes a certificate, without --fresh
    // (which would remake every link of the machine's store), and the link it
    // leaves behind with it.
    const auto remove = [](const QString& file) {
        if (!QFile::remove(file)) {
            return false;
        }
        Run(QStringLiteral("update-ca-certificates"), {});
        // Its link and the hash link to that, both left dangling.
        const QString link = QFileInfo(file).completeBaseName() + QStringLiteral(".pem");
        const QDir certs(QStringLiteral("/etc/ssl/certs"));
        for (const QFileInfo& entry : certs.entryInfoList(QDir::System | QDir::Files)) {
            if (entry.fileName() == link ||
                (entry.isSymLink() && entry.symLinkTarget().endsWith(QLatin1Char('/') + link))) {
                QFile::remove(entry.filePath());
            }
        }
        return true;
    };
    struct StoreRestore {
        QString file;
        std::function<bool(const QString&)> remove;
        ~StoreRestore() { remove(file); }
    } restore{installed, remove};
    QVERIFY(QFile::copy(ca + ".crt", installed));
    int code = -1;
    QString said = Run(QStringLiteral("update-ca-certificates"), {}, &code);
    QVERIFY2(code == 0, qPrintable(said));

    const auto inspects = [&site](int& count) {
        count += static_cast<int>(site.takeRequests().filter(QStringLiteral("/inspect?")).size());
        return count;
    };
    int trusted = 0;
    QString folder = makeFolder(url);
    QProcess* tavlin = start(folder);
    QTRY_VERIFY_WITH_TIMEOUT(inspects(trusted) == 1, 60000);
    QVERIFY2(Log(folder).isEmpty(), qPrintable(Log(folder).join(u'\n')));
    tavlin->terminate();
    QVERIFY(tavlin->waitForFinished(30000));

    // Removed from the store: refused again, by the same user's next start.
    QVERIFY(remove(installed));
    folder = makeFolder(url);
    start(folder);
    QTRY_VERIFY_WITH_TIMEOUT(Log(folder).join(u'\n').contains(QStringLiteral("certificate error")),
                             60000);
    int refused = 0;
    QCOMPARE(inspects(refused), 0);
}

QTEST_GUILESS_MAIN(tst_Network)
#include "tst_network.moc"

void tst_Network::theEngineSpeaksChineseWhateverTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("en_US.UTF-8") << "en_US.UTF-8";
}

void tst_Network::theEngineSpeaksChineseWhateverTheLocale() {
    QFETCH(QString, locale);
    // The page reports the language the engine gives it and the engine's
    // own message for a required field left empty.
    TestServer backEnd([](const Request& request) {
        if (request.target.startsWith("/report")) {
            return Answer("204 No Content", {}, {});
        }
        return Page(kLogin, "var i = document.createElement('input'); i.required = true;"
                            "document.body.appendChild(i);"
                            "new Image().src = '/report?lang=' + encodeURIComponent("
                            "navigator.language) + '&says=' + encodeURIComponent("
                            "i.validationMessage);");
    });
    QVERIFY(backEnd.listen());
    const QString folder =
        makeFolder(QStringLiteral("http://127.0.0.1:%1/inspect").arg(backEnd.port()));
    QProcessEnvironment env;
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANGUAGE"), QString());
    start(folder, env);
    const auto report = [&backEnd] {
        for (const Request& request : backEnd.requests) {
            if (request.target.startsWith("/report")) {
                return QUrl::fromPercentEncoding(request.target);
            }
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!report().isEmpty(), 60000);
    QVERIFY2(report().contains(QStringLiteral("lang=zh-CN&")), qPrintable(report()));
    // Chinese, not "Please fill out this field."
    QVERIFY2(report().contains(QStringLiteral("请填写")), qPrintable(report()));
    QVERIFY(backEnd.requests.first().acceptLanguage.startsWith("zh-CN"));
}

void tst_Network::aSilentLineAtTheStartComesBackByItself() {
    // The line takes the connection and drops everything after: no refusal,
    // no reset, no byte of an answer, until it comes back.
    TestServer backEnd([](const Request&) { return TestServer::kNoAnswer; });
    QVERIFY(backEnd.listen());
    const QString folder =
        makeFolder(QStringLiteral("http://127.0.0.1:%1/inspect").arg(backEnd.port()),
                   {QStringLiteral("--load-timeout"), QStringLiteral("2")});
    start(folder);
    // The start ran into the limit, and was tried again by itself.
    QTRY_VERIFY_WITH_TIMEOUT(backEnd.requests.size() >= 2, 60000);
    backEnd.setRule([](const Request&) { return Page(kLogin); });
    const qsizetype before = backEnd.requests.size();
    QTRY_VERIFY_WITH_TIMEOUT(backEnd.requests.size() > before, 60000);
    QVERIFY(backEnd.requests.last().target.startsWith("/inspect?"));
    // Said once, as an outage, however many tries it took.
    const QStringList log = Log(folder);
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.first().contains(QStringLiteral("no answer within 2 s at http://127.0.0.1:")),
             qPrintable(log.first()));
}

void tst_Network::anInnerFailureKeepsThePlaceAndAsksAgainOnlyForAGet() {
    // The start is a home page that moves on to a list by itself; the list
    // sends a form. The back end is away when the list is asked for, and
    // never takes the form.
    bool away = true;
    TestServer backEnd([&away](const Request& request) {
        if (request.target.startsWith("/inspect")) {
            return Page(QStringLiteral("首页"),
                        "setTimeout(function () { location.href = '/list?page=2'; }, 300);");
        }
        if (away || request.target.startsWith("/save")) {
            return QByteArray(); // reset: out of reach
        }
        return Page(QStringLiteral("列表"),
                    "setTimeout(function () {"
                    "  var f = document.createElement('form'); f.method = 'post';"
                    "  f.action = '/save'; document.body.appendChild(f); f.submit();"
                    "}, 300);");
    });
    QVERIFY(backEnd.listen());
    const QString folder =
        makeFolder(QStringLiteral("http://127.0.0.1:%1/inspect").arg(backEnd.port()));
    const auto count = [&backEnd](const QByteArray& prefix, const QByteArray& method) {
        return std::count_if(
            backEnd.requests.begin(), backEnd.requests.end(),
            [&](const Request& r) { return r.target.startsWith(prefix) && r.method == method; });
    };
    start(folder);
    // The list failed; it is asked again in its place by itself (5 s later),
    // and the start is not: the officer is not moved to it.
    QTRY_VERIFY_WITH_TIMEOUT(count("/list", "GET") >= 2, 60000);
    QCOMPARE(count("/inspect", "GET"), 1);
    // Back: the list comes by itself, and sends its form, which fails.
    away = false;
    QTRY_VERIFY_WITH_TIMEOUT(count("/save", "POST") == 1, 60000);
    // The form is never sent again by itself, nor is the officer moved to
    // the start. (That something does not happen needs a span to watch:
    // longer than the wait after which a GET is asked again.)
    QTest::qWait(8000);
    QCOMPARE(count("/save", "POST"), 1);
    QCOMPARE(count("/inspect", "GET"), 1);
}
