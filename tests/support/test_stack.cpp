// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_stack.h"

#include "app/brisk_app_state.h"
#include "auth/supabase_auth/auth_util.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/token_store.h"
#include "backend/supabase/auth_client.h"
#include "backend/supabase/supabase.h"
#include "brisk/key_value_store.h"
#include "support/await_task.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <stdexcept>

namespace vantrel::testing {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(file.readAll()).trimmed();
}

QCoro::Task<RawReply> rawHttpTask(QByteArray method, QUrl url, QList<std::pair<QByteArray, QByteArray>> headers,
                                  QByteArray body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(20000);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    co_await reply.get();
    RawReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        result.headers.insert(name.toLower(), value);
    co_return result;
}

}

void spinEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

RawReply rawHttp(const QByteArray &method, const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers,
                 const QByteArray &body)
{
    return awaitTask(rawHttpTask(method, url, headers, body));
}

const TestStack &TestStack::get()
{
    static const TestStack stack = [] {
        const QString dir = qEnvironmentVariable("VANTREL_TEST_STACK");
        if (dir.isEmpty())
            fail(QStringLiteral("VANTREL_TEST_STACK is not set: run this test through ctest (fixture `stack`)"));
        const QString confPath = dir + QStringLiteral("/vantrel.conf");
        if (!QFile::exists(confPath))
            fail(QStringLiteral("%1 is missing: the local stack did not start").arg(confPath));
        QSettings conf(confPath, QSettings::IniFormat);
        TestStack s;
        s.dir = dir;
        s.backendUrl = conf.value(QStringLiteral("backendUrl")).toString();
        s.anonKey = conf.value(QStringLiteral("backendAnonKey")).toString();
        s.importServiceUrl = conf.value(QStringLiteral("importServiceUrl")).toString();
        s.importServiceToken = conf.value(QStringLiteral("importServiceToken")).toString();
        s.passwordResetPageUrl = conf.value(QStringLiteral("passwordResetPageUrl")).toString();
        if (s.backendUrl.isEmpty() || s.anonKey.isEmpty())
            fail(QStringLiteral("%1 lacks backendUrl or backendAnonKey").arg(confPath));
        return s;
    }();
    return stack;
}

QString TestStack::secret(const QString &name) const
{
    return readText(dir + QStringLiteral("/secrets/") + name);
}

Configuration TestStack::configuration() const
{
    Configuration config;
    config.backendUrl = backendUrl;
    config.backendAnonKey = anonKey;
    config.importServiceUrl = importServiceUrl;
    config.importServiceToken = importServiceToken;
    config.passwordResetPageUrl = passwordResetPageUrl;
    config.filePath = dir + QStringLiteral("/vantrel.conf");
    return config;
}

void TestStack::installConfiguration() const
{
    setConfiguration(configuration());
}

void TestStack::initializeSupaFlow(std::shared_ptr<TokenStore> store, const QString &backendUrlOverride) const
{
    if (!store)
        store = std::make_shared<MemoryTokenStore>();
    SupabaseClient &client = SupaFlow::initialize(backendUrlOverride.isEmpty() ? backendUrl : backendUrlOverride,
                                                  anonKey, std::move(store));
    QElapsedTimer timer;
    timer.start();
    while (!client.auth()->isRestoreFinished() && timer.elapsed() < 20000)
        spinEventLoop(10);
    if (!client.auth()->isRestoreFinished())
        fail(QStringLiteral("the backend client did not finish restoring its sign-in"));
}

void TestStack::startProgramState(const QString &preferencesDir) const
{
    installConfiguration();
    initializeSupaFlow();
    BriskAppState::instance()->initializePersistedState(
        std::make_shared<KeyValueStore>(QDir(preferencesDir).filePath(QStringLiteral("preferences.ini"))));
}

void TestStack::runSql(const QString &sql) const
{
    const QString source = qEnvironmentVariable("VANTREL_SOURCE_DIR", QStringLiteral("."));
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_LOCAL_DIR"), dir);
    psql.setProcessEnvironment(env);
    psql.start(source + QStringLiteral("/scripts/local-backend"),
               {QStringLiteral("psql"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-q"),
                QStringLiteral("-f"), QStringLiteral("-")});
    if (!psql.waitForStarted(10000))
        fail(QStringLiteral("cannot run scripts/local-backend psql: %1").arg(psql.errorString()));
    psql.write(sql.toUtf8());
    psql.closeWriteChannel();
    if (!psql.waitForFinished(30000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
        fail(QStringLiteral("SQL failed: %1").arg(QString::fromUtf8(psql.readAllStandardError())));
}

QString TestStack::uniqueEmail(const QString &prefix)
{
    return QStringLiteral("%1-%2@example.com")
        .arg(prefix)
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

std::optional<QUrl> TestStack::waitForMailLink(const QString &email, const QString &kind, const QDateTime &since,
                                               int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    const QString to = QStringLiteral("To: ") + email;
    const QString kindLine = QStringLiteral("X-Vantrel-Kind: ") + kind;
    do {
        QDir mail(mailDir());
        const QFileInfoList files = mail.entryInfoList({QStringLiteral("*.eml")}, QDir::Files, QDir::Time);
        for (const QFileInfo &info : files) {
            if (info.lastModified() < since.addSecs(-1))
                break;
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
            if (!lines.contains(to) || !lines.contains(kindLine))
                continue;
            for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
                if (it->startsWith(QLatin1String("http")))
                    return QUrl(it->trimmed());
            }
        }
        spinEventLoop(50);
    } while (timer.elapsed() < timeoutMs);
    return std::nullopt;
}

QUrl TestStack::followMailLink(const QUrl &link) const
{
    const RawReply reply = rawHttp("GET", link);
    if (reply.status < 300 || reply.status >= 400 || !reply.headers.contains("location"))
        fail(QStringLiteral("the mailed link answered %1 instead of a redirect").arg(reply.status));
    return QUrl(QString::fromUtf8(reply.headers.value("location")));
}

TestUser TestStack::createConfirmedUser(const QString &prefix) const
{
    TestUser user;
    user.email = uniqueEmail(prefix);
    user.password = QStringLiteral("pw-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    const QDateTime since = QDateTime::currentDateTime();
    const QJsonObject body{{QStringLiteral("email"), user.email}, {QStringLiteral("password"), user.password}};
    const RawReply signup = rawHttp("POST", QUrl(backendUrl + QStringLiteral("/auth/v1/signup")),
                                    {{"apikey", anonKey.toUtf8()}, {"Content-Type", "application/json"}},
                                    QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (signup.status != 200)
        fail(QStringLiteral("sign-up of a test user answered %1: %2").arg(signup.status).arg(QString::fromUtf8(signup.body)));
    const QJsonObject answer = QJsonDocument::fromJson(signup.body).object();
    user.uid = answer.contains(QLatin1String("user")) ? answer.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString()
                                                      : answer.value(QLatin1String("id")).toString();
    if (answer.value(QLatin1String("access_token")).isString())
        return user; // the server confirms at once
    const std::optional<QUrl> link = waitForMailLink(user.email, QStringLiteral("signup"), since);
    if (!link)
        fail(QStringLiteral("no confirmation e-mail arrived for a test user"));
    const QUrl target = followMailLink(*link);
    if (target.fragment().contains(QLatin1String("error")))
        fail(QStringLiteral("the confirmation link was refused"));
    return user;
}

TestUser TestStack::signedInUser(const QString &prefix) const
{
    const TestUser user = createConfirmedUser(prefix);
    const auto signedIn = awaitTask(authManager().signInWithEmail(user.email, user.password));
    if (!signedIn || currentUserUid() != user.uid)
        fail(QStringLiteral("signing in a confirmed test user failed"));
    return user;
}

ExtraServer::ExtraServer(const TestStack &stack, const QMap<QString, QString> &settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QFile serverEnv(stack.dir + QStringLiteral("/server.env"));
    if (!serverEnv.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(serverEnv.fileName()));
    for (const QByteArray &line : serverEnv.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    const QString portFile = m_runDir.filePath(QStringLiteral("port"));
    env.insert(QStringLiteral("VANTREL_SERVER_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("VANTREL_SERVER_PORT_FILE"), portFile);
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        env.insert(it.key(), it.value());
    const QString buildDir = qEnvironmentVariable("VANTREL_BUILD_DIR", QStringLiteral("build"));
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(buildDir + QStringLiteral("/bin/vantrel-server"), {});
    if (!m_process.waitForStarted(10000))
        fail(QStringLiteral("vantrel-server did not start: %1").arg(m_process.errorString()));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QString port = QString::fromUtf8(file.readAll()).trimmed();
            if (!port.isEmpty()) {
                m_backendUrl = QStringLiteral("http://127.0.0.1:") + port;
                if (rawHttp("GET", QUrl(m_backendUrl + QStringLiteral("/auth/v1/health"))).status == 200)
                    return;
            }
        }
        if (m_process.state() != QProcess::Running)
            fail(QStringLiteral("vantrel-server exited at start"));
        QThread::msleep(50);
    }
    fail(QStringLiteral("vantrel-server did not answer"));
}

ExtraServer::~ExtraServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
}

}
