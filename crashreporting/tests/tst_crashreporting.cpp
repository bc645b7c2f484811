#include "core/app/AppBundle.h"
#include "crashreporting/CrashReporting.h"
#include "crashreporting/EnvelopeCrashReporter.h"
#include "crashreporting/EnvelopeUploader.h"
#include "crashreporting/SentryDsn.h"
#include "crashreporting/SentryEnvelope.h"
#include "tests/support/ScriptedServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace quillon;

namespace {

// Stands in for the DSN's host on 127.0.0.1: records every envelope POST and answers with
// the status it is told.
class SentryStandIn {
public:
    struct Request {
        QString path;
        QByteArray auth;
        QByteArray contentType;
        QByteArray body;
    };

    SentryStandIn() { answerWith(200); }

    QString dsn() const {
        return u"http://publickey@127.0.0.1:%1/42"_s.arg(m_server.baseURL().port());
    }
    void answerWith(int status) {
        m_server.script("/api/42/envelope/",
                        {testsupport::ScriptedServer::Answer::json(status, "{}")});
    }
    QList<Request> requests() const {
        QList<Request> result;
        for (const testsupport::ScriptedServer::Request& request : m_server.requests()) {
            const auto header = [&request](const std::string& name) {
                return QByteArray::fromStdString(request.header(name).value_or(std::string()));
            };
            result.append({QString::fromStdString(request.path), header("X-Sentry-Auth"),
                           header("Content-Type"), QByteArray::fromStdString(request.body)});
        }
        return result;
    }

private:
    testsupport::ScriptedServer m_server;
};

QStringList envelopesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files);
}

QList<QByteArray> lines(const QByteArray& envelope) {
    QList<QByteArray> result = envelope.split('\n');
    if (!result.isEmpty() && result.last().isEmpty()) {
        result.removeLast();
    }
    return result;
}

QJsonObject object(const QByteArray& line) {
    return QJsonDocument::fromJson(line).object();
}

void writeFixture(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile file(QDir(folder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray sampleEnvelope(const QString& dsn) {
    const QString id = envelope::newEventID();
    return envelope::eventEnvelope(id, dsn, QJsonObject{{"event_id", id}, {"level", "fatal"}},
                                   QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()));
}

QString infoPlist(const QString& entries) {
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict>%1</dict></plist>\n"_s.arg(entries);
}

} // namespace

class CrashReportingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dsnParsing_data();
    void dsnParsing();
    void startUpReadsTheInfoKeys_data();
    void startUpReadsTheInfoKeys();
    void crashWritesOneEnvelope_data();
    void crashWritesOneEnvelope();
    void nextStartSendsTheCrash();
    void answersDecideWhatIsKept_data();
    void answersDecideWhatIsKept();
    void brokenFolderNeverStopsTheStart();
    void hangSendsOneEvent();
};

void CrashReportingTest::dsnParsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("endpoint"); // empty: invalid
    QTest::addColumn<QString>("key");
    QTest::newRow("hosted") << "https://abc123@o17.ingest.example.io/4242"
                            << "https://o17.ingest.example.io/api/4242/envelope/"
                            << "abc123";
    QTest::newRow("port, path and old secret") << "http://key:secret@127.0.0.1:9000/sentry/7"
                                               << "http://127.0.0.1:9000/sentry/api/7/envelope/"
                                               << "key";
    QTest::newRow("not an address") << "no dsn at all"
                                    << ""
                                    << "";
    QTest::newRow("other scheme") << "ftp://key@example.io/1"
                                  << ""
                                  << "";
    QTest::newRow("no public key") << "https://example.io/1"
                                   << ""
                                   << "";
    QTest::newRow("no project") << "https://key@example.io/"
                                << ""
                                << "";
}

void CrashReportingTest::dsnParsing() {
    QFETCH(QString, text);
    QFETCH(QString, endpoint);
    QFETCH(QString, key);
    QString error;
    const auto dsn = SentryDsn::parse(text, &error);
    if (endpoint.isEmpty()) {
        QVERIFY(!dsn);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(dsn, qPrintable(error));
    QCOMPARE(dsn->envelopeEndpoint.toString(), endpoint);
    QCOMPARE(dsn->publicKey, key);
    QCOMPARE(dsn->authHeader("client/1"),
             "Sentry sentry_version=7, sentry_key=" + key.toUtf8() + ", sentry_client=client/1");
}

void CrashReportingTest::startUpReadsTheInfoKeys_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("dsn");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<double>("rate");
    const QString dsn = u"https://key@127.0.0.1:9/3"_s;
    QTest::newRow("no DSN key") << "" << false << ""
                                << "" << 0.0;
    QTest::newRow("DSN of spaces") << "<key>SentryDSN</key><string> \n\t</string>" << false << ""
                                   << "" << 0.0;
    QTest::newRow("DSN not parsing")
        << "<key>SentryDSN</key><string>https://127.0.0.1/3</string>" << false << ""
        << "" << 0.0;
    QTest::newRow("only a DSN, with spaces around")
        << "<key>SentryDSN</key><string>  " + dsn + "\n</string>" << true << dsn << "production"
        << 0.1;
    QTest::newRow("all three") << "<key>SentryDSN</key><string>" + dsn +
                                      "</string><key>SentryEnvironment</key><string> staging "
                                      "</string><key>SentryTracesSampleRate</key><real>0.5</real>"
                               << true << dsn << " staging " << 0.5;
    QTest::newRow("rate as text") << "<key>SentryDSN</key><string>" + dsn +
                                         "</string><key>SentryTracesSampleRate</key><string>0.5</"
                                         "string>"
                                  << true << dsn << "production" << 0.1;
    QTest::newRow("DSN of another type")
        << "<key>SentryDSN</key><integer>3</integer>" << false << ""
        << "" << 0.0;
}

void CrashReportingTest::startUpReadsTheInfoKeys() {
    QFETCH(QString, entries);
    QFETCH(bool, started);
    QFETCH(QString, dsn);
    QFETCH(QString, environment);
    QFETCH(double, rate);
    QTemporaryDir bundle;
    writeFixture(bundle.path(), "Info.plist", infoPlist(entries).toUtf8());
    EnvelopeCrashReporter reporter(bundle.filePath("crashes"), "dev.tovrel.quillon@2.5+41");
    configureCrashReporting(AppBundle(bundle.path()).infoDictionary(), reporter);
    QCOMPARE(reporter.isStarted(), started);
    if (!started) {
        return;
    }
    const CrashReporterOptions& options = reporter.options();
    QCOMPARE(options.dsn, dsn);
    QCOMPARE(options.environment, environment);
    QCOMPARE(options.tracesSampleRate, std::optional<double>(rate));
    QVERIFY(!options.sendDefaultPii);
    QVERIFY(options.enableCrashHandler);
    QVERIFY(options.enableAppHangTracking);
    QVERIFY(options.enableAutoPerformanceTracing);
}

void CrashReportingTest::crashWritesOneEnvelope_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("segmentation fault") << "segfault" << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("abort") << "abort" << int(SIGABRT) << "SIGABRT";
}

void CrashReportingTest::crashWritesOneEnvelope() {
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString folder = dir.filePath("crashes");
    const QString dsn = u"https://publickey@127.0.0.1:9/42"_s;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + "/crashing_program", {folder, dsn, how});
    QVERIFY(program.waitForFinished(30000));
    // The process still dies of its signal (Qt gives the signal as the exit code).
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signal);

    const QStringList files = envelopesIn(folder);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().endsWith(".envelope"));
    QFile file(QDir(folder).filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> parts = lines(file.readAll());
    QCOMPARE(parts.size(), 3);

    const QJsonObject header = object(parts[0]);
    const QString eventID = header.value("event_id").toString();
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(eventID).hasMatch());
    QCOMPARE(files.first(), eventID + ".envelope");
    QCOMPARE(header.value("dsn").toString(), dsn);
    const QDateTime sentAt =
        QDateTime::fromString(header.value("sent_at").toString(), Qt::ISODateWithMs);
    QVERIFY2(sentAt >= before && sentAt <= QDateTime::currentDateTimeUtc(),
             qPrintable(header.value("sent_at").toString()));

    const QJsonObject item = object(parts[1]);
    QCOMPARE(item.value("type").toString(), "event");
    QCOMPARE(item.value("length").toInteger(), parts[2].size());

    const QJsonObject event = object(parts[2]);
    QCOMPARE(event.value("event_id").toString(), eventID);
    QCOMPARE(event.value("level").toString(), "fatal");
    QCOMPARE(event.value("platform").toString(), "native");
    QCOMPARE(event.value("environment").toString(), "staging");
    QCOMPARE(event.value("release").toString(), "dev.tovrel.quillon@2.5+41");
    QVERIFY(event.value("timestamp").toDouble() >= before.toSecsSinceEpoch());
    QVERIFY(!event.contains("user"));
    const QJsonObject exception =
        event.value("exception").toObject().value("values").toArray().at(0).toObject();
    QCOMPARE(exception.value("type").toString(), name);
    QCOMPARE(exception.value("mechanism").toObject().value("handled").toBool(true), false);
    QCOMPARE(exception["mechanism"]["meta"]["signal"]["number"].toInt(), signal);
    const QJsonArray frames = exception["stacktrace"]["frames"].toArray();
    QVERIFY(frames.size() >= 2);
    for (const QJsonValue& frame : frames) {
        QVERIFY(QRegularExpression("^0x[0-9a-f]+$")
                    .match(frame["instruction_addr"].toString())
                    .hasMatch());
    }
}

void CrashReportingTest::nextStartSendsTheCrash() {
    SentryStandIn sentry;
    QTemporaryDir dir;
    const QString folder = dir.filePath("crashes");
    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + "/crashing_program",
                  {folder, sentry.dsn(), "segfault"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(envelopesIn(folder).size(), 1);
    QFile file(QDir(folder).filePath(envelopesIn(folder).first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();

    EnvelopeCrashReporter reporter(folder, "dev.tovrel.quillon@2.5+41");
    startCrashReporting(reporter, sentry.dsn(), "staging", 0.1);
    QTRY_COMPARE(sentry.requests().size(), 1);
    QTRY_VERIFY(envelopesIn(folder).isEmpty());

    const SentryStandIn::Request request = sentry.requests().first();
    QCOMPARE(request.path, "/api/42/envelope/");
    QCOMPARE(request.auth, "Sentry sentry_version=7, sentry_key=publickey, "
                           "sentry_client=quillon-envelope-reporter/1.0");
    QCOMPARE(request.contentType, "application/x-sentry-envelope");
    // The same envelope, its header stamped with the time of sending.
    const QList<QByteArray> sent = lines(request.body);
    const QList<QByteArray> kept = lines(written);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.mid(1), kept.mid(1));
    QCOMPARE(object(sent[0]).value("event_id"), object(kept[0]).value("event_id"));
    QVERIFY(QDateTime::fromString(object(sent[0]).value("sent_at").toString(), Qt::ISODateWithMs) >=
            QDateTime::fromString(object(kept[0]).value("sent_at").toString(), Qt::ISODateWithMs));
}

void CrashReportingTest::answersDecideWhatIsKept_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("kept");
    QTest::newRow("accepted") << 200 << false;
    QTest::newRow("rejected as malformed") << 400 << false;
    QTest::newRow("too large") << 413 << false;
    QTest::newRow("rate limited") << 429 << true;
    QTest::newRow("server error") << 503 << true;
}

void CrashReportingTest::answersDecideWhatIsKept() {
    QFETCH(int, status);
    QFETCH(bool, kept);
    SentryStandIn sentry;
    sentry.answerWith(status);
    QTemporaryDir folder;
    writeFixture(folder.path(), "a.envelope", sampleEnvelope(sentry.dsn()));
    writeFixture(folder.path(), "b.envelope", sampleEnvelope(sentry.dsn()));

    EnvelopeUploader uploader(folder.path(), *SentryDsn::parse(sentry.dsn()));
    QSignalSpy finished(&uploader, &EnvelopeUploader::finished);
    uploader.uploadPending();
    QVERIFY(finished.wait(10000));
    // After a temporary failure the run stops: the second envelope waits untried.
    QCOMPARE(sentry.requests().size(), kept ? 1 : 2);
    QCOMPARE(envelopesIn(folder.path()).size(), kept ? 2 : 0);
}

void CrashReportingTest::brokenFolderNeverStopsTheStart() {
    SentryStandIn sentry;
    QTemporaryDir dir;
    // A file where the folder should be.
    writeFixture(dir.path(), "crashes", "not a folder");
    {
        EnvelopeCrashReporter reporter(dir.filePath("crashes"), "r");
        startCrashReporting(reporter, sentry.dsn(), "production", 0.1);
        QVERIFY(reporter.isStarted());
    }
    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + "/crashing_program",
                  {dir.filePath("crashes"), sentry.dsn(), "segfault"});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), int(SIGSEGV));

    // Garbage beside a good envelope: the garbage goes unsent, the good one is delivered.
    QTemporaryDir folder;
    writeFixture(folder.path(), "garbage.envelope", "\xff\xfe not json\n{}\n");
    writeFixture(folder.path(), "empty.envelope", "");
    writeFixture(folder.path(), "good.envelope", sampleEnvelope(sentry.dsn()));
    writeFixture(folder.path(), "notes.txt", "left alone");
    EnvelopeCrashReporter reporter(folder.path(), "r");
    startCrashReporting(reporter, sentry.dsn(), "production", 0.1);
    QTRY_COMPARE(envelopesIn(folder.path()), QStringList{"notes.txt"});
    QCOMPARE(sentry.requests().size(), 1);
}

void CrashReportingTest::hangSendsOneEvent() {
    SentryStandIn sentry;
    QTemporaryDir folder;
    EnvelopeCrashReporter reporter(folder.path(), "dev.tovrel.quillon@2.5+41",
                                   std::chrono::milliseconds(100));
    startCrashReporting(reporter, sentry.dsn(), "production", 0.1);
    // Let the start's upload of an empty folder run, so the uploader exists.
    QTest::qWait(50);

    // The main thread stops answering for four times the hang timeout.
    QThread::msleep(400);
    QTRY_COMPARE(sentry.requests().size(), 1);
    QTRY_VERIFY(envelopesIn(folder.path()).isEmpty());
    // Answering again, the main thread hangs no more: nothing further is sent.
    QTest::qWait(300);
    QCOMPARE(sentry.requests().size(), 1);

    const QList<QByteArray> parts = lines(sentry.requests().first().body);
    QCOMPARE(parts.size(), 3);
    const QJsonObject event = object(parts[2]);
    QCOMPARE(event.value("level").toString(), "error");
    QCOMPARE(event.value("release").toString(), "dev.tovrel.quillon@2.5+41");
    const QJsonObject exception = event["exception"]["values"][0].toObject();
    QCOMPARE(exception.value("type").toString(), "App Hanging");
    QCOMPARE(exception.value("value").toString(), "App hanging for at least 100 ms.");
}

QTEST_GUILESS_MAIN(CrashReportingTest)
#include "tst_crashreporting.moc"
