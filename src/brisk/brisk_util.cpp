// SPDX-License-Identifier: GPL-3.0-or-later
#include "brisk/brisk_util.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QPromise>
#include <QTimer>
#include <QQmlEngine>
#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <limits>

// Category for this file's warnings: date formatting failures and failed URL launches.
Q_LOGGING_CATEGORY(lcUtil, "vantrel.util")

namespace vantrel {

namespace {

// Qt and ICU both use UTF-16 code units, so the text is passed through without conversion.
// UnicodeString copies it, and fromIcu copies back.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

/// The named date skeletons; any other format is an explicit pattern.
bool isSkeleton(const QString &format)
{
    // Only these exact strings go through the locale's pattern generator. For example, "yMMMd" is
    // a skeleton, while "d MMM y" or "yMMMMEEEd" is used literally as a pattern.
    static const QStringList skeletons = {
        QStringLiteral("d"),     QStringLiteral("E"),      QStringLiteral("EEEE"),   QStringLiteral("LLL"),
        QStringLiteral("LLLL"),  QStringLiteral("M"),      QStringLiteral("Md"),     QStringLiteral("MEd"),
        QStringLiteral("MMM"),   QStringLiteral("MMMd"),   QStringLiteral("MMMEd"),  QStringLiteral("MMMM"),
        QStringLiteral("MMMMd"), QStringLiteral("MMMMEEEEd"), QStringLiteral("QQQ"), QStringLiteral("QQQQ"),
        QStringLiteral("y"),     QStringLiteral("yM"),     QStringLiteral("yMd"),    QStringLiteral("yMEd"),
        QStringLiteral("yMMM"),  QStringLiteral("yMMMd"),  QStringLiteral("yMMMEd"), QStringLiteral("yMMMM"),
        QStringLiteral("yMMMMd"), QStringLiteral("yMMMMEEEEd"), QStringLiteral("yQQQ"), QStringLiteral("yQQQQ"),
        QStringLiteral("H"),     QStringLiteral("Hm"),     QStringLiteral("Hms"),    QStringLiteral("j"),
        QStringLiteral("jm"),    QStringLiteral("jms"),    QStringLiteral("jmv"),    QStringLiteral("jmz"),
        QStringLiteral("jz"),    QStringLiteral("m"),      QStringLiteral("ms"),     QStringLiteral("s"),
    };
    return skeletons.contains(format);
}

/// The time zone whose wall clock `dateTime` carries, so the fields shown are its own.
icu::TimeZone *zoneOf(const QDateTime &dateTime)
{
    // The caller owns the returned zone; formatPattern hands it to adoptTimeZone. For example, a
    // fixed offset of +02:00 becomes a raw offset of 7200 × 1000 = 7,200,000 ms. Local time uses
    // ICU's default zone.
    switch (dateTime.timeSpec()) {
    case Qt::UTC:
        return icu::TimeZone::getGMT()->clone();
    case Qt::OffsetFromUTC:
        return new icu::SimpleTimeZone(dateTime.offsetFromUtc() * 1000, "offset");
    case Qt::TimeZone:
        return icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(dateTime.timeZone().id())));
    case Qt::LocalTime:
        break;
    }
    return icu::TimeZone::createDefault();
}

QString formatPattern(const QString &format, const QDateTime &dateTime, const icu::Locale &locale)
{
    // Once status holds an error, later ICU calls do nothing, so a failure in the generator, the
    // best pattern or the formatter always ends in the warning and the empty result.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern = toIcu(format);
    if (isSkeleton(format)) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_SUCCESS(status))
            pattern = generator->getBestPattern(toIcu(format), status);
    }
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status)) {
        qCWarning(lcUtil) << "cannot format a date with" << format << u_errorName(status);
        return QString();
    }
    formatter.adoptTimeZone(zoneOf(dateTime));
    icu::UnicodeString out;
    // UDate counts milliseconds since the epoch; the adopted zone decides which wall-clock fields
    // are shown.
    formatter.format(UDate(dateTime.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

/// A short phrase: "now", "5 minutes ago", "about a day ago" style steps as ICU words them.
QString formatRelative(const QDateTime &dateTime, const QString &localeName)
{
    // A "_short" suffix selects the short style, e.g. "en_US_short" gives locale "en_US" in short
    // style; 6 is the suffix's length.
    const bool shortStyle = localeName.endsWith(QLatin1String("_short"));
    const icu::Locale locale(shortStyle ? localeName.chopped(6).toLatin1().constData() : localeName.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, shortStyle ? UDAT_STYLE_SHORT : UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return QString();

    const double elapsed = double(dateTime.msecsTo(QDateTime::currentDateTime())) / 1000.0;
    const double seconds = std::abs(elapsed);
    // Past times give a negative amount, which ICU words as past ("5 minutes ago"); future times
    // give a positive one ("in 5 minutes").
    const double sign = elapsed >= 0 ? -1 : 1;
    const double minutes = seconds / 60, hours = minutes / 60, days = hours / 24;
    icu::UnicodeString out;
    const auto numeric = [&](double amount, URelativeDateTimeUnit unit) {
        // Amounts are rounded and never below 1, so 44 seconds past the minute threshold still
        // reads as one unit.
        formatter.formatNumeric(sign * std::max(1.0, std::round(amount)), unit, out, status);
    };
    // Example of the steps: 100 minutes ago gives hours ≈ 1.67, rounded to 2, so "2 hours ago". 50
    // days gives one month, 200 days gives 200 / 30 ≈ 6.67, rounded to 7 months, and 400 days
    // gives one year.
    if (seconds < 45)
        formatter.format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, out, status);
    else if (seconds < 90)
        numeric(1, UDAT_REL_UNIT_MINUTE);
    else if (minutes < 45)
        numeric(minutes, UDAT_REL_UNIT_MINUTE);
    else if (minutes < 90)
        numeric(1, UDAT_REL_UNIT_HOUR);
    else if (hours < 24)
        numeric(hours, UDAT_REL_UNIT_HOUR);
    else if (hours < 48)
        numeric(1, UDAT_REL_UNIT_DAY);
    else if (days < 30)
        numeric(days, UDAT_REL_UNIT_DAY);
    else if (days < 60)
        numeric(1, UDAT_REL_UNIT_MONTH);
    else if (days < 365)
        numeric(days / 30, UDAT_REL_UNIT_MONTH);
    else if (days < 730)
        numeric(1, UDAT_REL_UNIT_YEAR);
    else
        numeric(days / 365, UDAT_REL_UNIT_YEAR);
    return U_SUCCESS(status) ? fromIcu(out) : QString();
}

// The static slot stays empty until setUrlHandler() fills it; urlHandler() creates the default on
// first use.
std::shared_ptr<UrlHandler> &installedHandler()
{
    static std::shared_ptr<UrlHandler> handler;
    return handler;
}

// Lets QML start a launch without awaiting it: any std::exception, including LaunchUrlError, is
// logged instead of propagated.
QCoro::Task<void> launchAndLog(QString url)
{
    try {
        co_await launchURL(url);
    } catch (const std::exception &e) {
        qCWarning(lcUtil) << e.what();
    }
}

// ---- JSONPath ----

struct PathStep
{
    enum Kind { Child, Index, Wildcard } kind = Child;
    // Set for a step after "..": the selector then applies to the node and to every descendant.
    bool recursive = false;
    QString name;
    // May be negative, counting back from the end of the array.
    qsizetype index = 0;
};

// Accepts "$" followed by ".name", ".*", "..name", "..*", "[n]", "['name']", "[*]" or "..[...]".
// For example, "$.items[0].name" gives Child items, Index 0, Child name. It returns nullopt when
// there is no leading "$", a name is empty, a bracket is unclosed, or bracket content is not a
// quoted name, "*" or an integer.
std::optional<QList<PathStep>> parsePath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('$')))
        return std::nullopt;
    QList<PathStep> steps;
    qsizetype i = 1;
    const qsizetype n = path.size();
    while (i < n) {
        PathStep step;
        if (path.at(i) == QLatin1Char('.')) {
            ++i;
            if (i < n && path.at(i) == QLatin1Char('.')) {
                step.recursive = true;
                ++i;
                // The fresh step is dropped here; the bracket branch sees the ".." just before "["
                // and marks its own step as recursive.
                if (i < n && path.at(i) == QLatin1Char('['))
                    continue; // "..[...]": the bracket below carries the selector
            }
            if (i < n && path.at(i) == QLatin1Char('*')) {
                step.kind = PathStep::Wildcard;
                ++i;
            } else {
                const qsizetype start = i;
                // A dotted name ends at the next "." or "[", so a key containing a dot must be
                // written as "['a.b']".
                while (i < n && path.at(i) != QLatin1Char('.') && path.at(i) != QLatin1Char('['))
                    ++i;
                if (i == start)
                    return std::nullopt;
                step.name = path.mid(start, i - start);
            }
            steps.append(step);
            continue;
        }
        if (path.at(i) != QLatin1Char('['))
            return std::nullopt;
        if (i >= 2 && path.mid(i - 2, 2) == QLatin1String(".."))
            step.recursive = true;
        // The selector runs to the first "]" after the bracket.
        const qsizetype close = path.indexOf(QLatin1Char(']'), i);
        if (close < 0)
            return std::nullopt;
        const QString inner = path.mid(i + 1, close - i - 1).trimmed();
        i = close + 1;
        if (inner == QLatin1String("*")) {
            step.kind = PathStep::Wildcard;
        } else if (inner.size() >= 2 && (inner.front() == QLatin1Char('\'') || inner.front() == QLatin1Char('"'))
                   && inner.back() == inner.front()) {
            step.name = inner.mid(1, inner.size() - 2);
        } else {
            bool ok = false;
            // The content is trimmed first, so "[ -1 ]" gives index -1.
            step.index = inner.toLongLong(&ok);
            if (!ok)
                return std::nullopt;
            step.kind = PathStep::Index;
        }
        steps.append(step);
    }
    return steps;
}

// Pre-order: the node itself comes first, so a recursive step also matches at the starting node;
// children follow depth first.
void collectDescendants(const QJsonValue &node, QList<QJsonValue> &out)
{
    out.append(node);
    if (node.isObject()) {
        const QJsonObject object = node.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            collectDescendants(it.value(), out);
    } else if (node.isArray()) {
        for (const QJsonValue &item : node.toArray())
            collectDescendants(item, out);
    }
}

// Appends the matches of one step. A node of the wrong JSON type adds nothing.
void select(const QJsonValue &node, const PathStep &step, QList<QJsonValue> &out)
{
    switch (step.kind) {
    case PathStep::Child:
        if (node.isObject() && node.toObject().contains(step.name))
            out.append(node.toObject().value(step.name));
        break;
    case PathStep::Index:
        if (node.isArray()) {
            const QJsonArray array = node.toArray();
            // Example: index -1 on a three-item array becomes 2. An index still out of range adds
            // nothing.
            const qsizetype index = step.index < 0 ? array.size() + step.index : step.index;
            if (index >= 0 && index < array.size())
                out.append(array.at(index));
        }
        break;
    case PathStep::Wildcard:
        if (node.isObject()) {
            const QJsonObject object = node.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                out.append(it.value());
        } else if (node.isArray()) {
            for (const QJsonValue &item : node.toArray())
                out.append(item);
        }
        break;
    }
}

// Only integer and floating types count; bool and strings do not, so castToType returns them
// unchanged.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

}

QString dateTimeFormat(const QString &format, const QDateTime &dateTime, const QString &locale)
{
    // An invalid date gives an empty string. "relative" selects the phrase form; any other format
    // is a skeleton or a pattern. The locale name goes to ICU as Latin-1, e.g. "de_DE".
    if (!dateTime.isValid())
        return QString();
    if (format == QLatin1String("relative"))
        return formatRelative(dateTime, locale);
    return formatPattern(format, dateTime, icu::Locale(locale.toLatin1().constData()));
}

QDateTime getCurrentTimestamp()
{
    return QDateTime::currentDateTime();
}

XdgOpenUrlHandler::XdgOpenUrlHandler(QString program)
    : m_program(std::move(program))
{
}

// Resolves to nullopt on success or to an error text. Stdin and stdout go to the null device;
// stderr stays readable so a non-zero exit can report it.
QCoro::Task<std::optional<QString>> XdgOpenUrlHandler::open(const QUrl &url)
{
    // A handler still running after this time (a browser started in the foreground) has accepted
    // the URL; it is left to run.
    constexpr int kAcceptMs = 10'000;
    // The process has no parent; it deletes itself in the finished or FailedToStart handler. If it
    // is still running when the accept time passes, it is left running.
    auto *process = new QProcess;
    process->setProgram(m_program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());

    // The first of: finished, failed to start, time passed.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> answer = promise->future();
    promise->start();
    const auto settle = [promise](const std::optional<QString> &error) {
        // The first outcome wins; later calls find the future finished and return.
        if (promise->future().isFinished())
            return;
        promise->addResult(error);
        promise->finish();
    };
    const QString program = m_program;
    // A crash reports errorString(). A non-zero exit reports the trimmed stderr, or "<program>
    // exited with status 4" when stderr is empty. Exit 0 is success.
    QObject::connect(process, &QProcess::finished, process, [process, settle, program](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit) {
            settle(process->errorString());
        } else if (exitCode != 0) {
            const QString message = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            settle(message.isEmpty() ? QStringLiteral("%1 exited with status %2").arg(program).arg(exitCode) : message);
        } else {
            settle(std::nullopt);
        }
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, settle](QProcess::ProcessError error) {
        // Only failure to start settles here; other error kinds are left to the finished handler.
        if (error == QProcess::FailedToStart) {
            settle(process->errorString());
            process->deleteLater();
        }
    });
    // The timer is a child of the process, so it is dropped if the process is deleted first. When
    // it fires, the handler is still running, which counts as accepted.
    QTimer::singleShot(kAcceptMs, process, [settle] { settle(std::nullopt); });
    process->start();
    co_return co_await answer;
}

void setUrlHandler(std::shared_ptr<UrlHandler> handler)
{
    // Passing null makes the next urlHandler() call install the default handler again.
    installedHandler() = std::move(handler);
}

std::shared_ptr<UrlHandler> urlHandler()
{
    auto &handler = installedHandler();
    if (!handler)
        handler = std::make_shared<XdgOpenUrlHandler>();
    return handler;
}

// The message is stored as UTF-8 via toStdString; message() converts it back.
LaunchUrlError::LaunchUrlError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString LaunchUrlError::message() const
{
    return QString::fromStdString(what());
}

QCoro::Task<void> launchURL(QString url)
{
    // The URL is checked before any handler runs. For example, "page.html" parses as relative and
    // fails as "not an absolute URL". Any error is thrown as "Could not launch <url>: <reason>".
    const QUrl parsed(url, QUrl::StrictMode);
    std::optional<QString> error;
    if (!parsed.isValid())
        error = QStringLiteral("not a valid URL");
    else if (parsed.isRelative())
        error = QStringLiteral("not an absolute URL");
    else
        error = co_await urlHandler()->open(parsed);
    if (error)
        throw LaunchUrlError(QStringLiteral("Could not launch ") + url + QStringLiteral(": ") + *error);
}

QJsonValue getJsonField(const QJsonValue &response, const QString &path, bool isForList)
{
    // An unparsable path returns JSON null, just like a path that matches nothing.
    const auto steps = parsePath(path.trimmed());
    if (!steps)
        return QJsonValue(QJsonValue::Null);
    // Each step maps the whole set of current nodes to the next set, in order. Example: with
    // {"a":[{"b":1},{"b":2}]}, "$.a[*].b" gives [1,2], while "$.a[0].b" gives 1, or [1] when
    // isForList is set.
    QList<QJsonValue> nodes{response};
    for (const PathStep &step : *steps) {
        QList<QJsonValue> candidates;
        if (step.recursive) {
            for (const QJsonValue &node : nodes)
                collectDescendants(node, candidates);
        } else {
            candidates = nodes;
        }
        QList<QJsonValue> next;
        for (const QJsonValue &node : candidates)
            select(node, step, next);
        nodes = next;
    }
    if (nodes.isEmpty())
        return QJsonValue(QJsonValue::Null);
    if (nodes.size() == 1) {
        if (isForList && !nodes.first().isArray())
            return QJsonArray{nodes.first()};
        return nodes.first();
    }
    QJsonArray all;
    for (const QJsonValue &node : nodes)
        all.append(node);
    return all;
}

QVariant castToType(const QVariant &value, QMetaType type)
{
    if (value.isNull())
        return QVariant();
    if (!isNumber(value))
        return value;
    switch (type.id()) {
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const double number = value.toDouble();
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.007199254740992e15) {
            if (type.id() == QMetaType::Int && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
                return int(number);
            if (type.id() == QMetaType::LongLong)
                return qlonglong(number);
        }
        return value;
    }
    default:
        return value;
    }
}

QString maybeHandleOverflow(const QString &text, int maxChars)
{
    // Counted in characters (code points), so a cut never splits a surrogate pair.
    const QList<uint> characters = text.toUcs4();
    if (characters.size() <= maxChars)
        return text;
    // Example: "héllo wörld" with max 5 gives "héllo…". A negative max keeps no characters,
    // leaving only the ellipsis.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), std::max(0, maxChars)) + QChar(0x2026);
}

// Breakpoints: below 479 uses phone, below 767 tablet, below 991 tabletLandscape, and anything
// wider desktop. For example, width 800 returns the tabletLandscape flag.
bool responsiveVisibility(qreal width, bool phone, bool tablet, bool tabletLandscape, bool desktop)
{
    if (width < 479)
        return phone;
    if (width < 767)
        return tablet;
    if (width < 991)
        return tabletLandscape;
    return desktop;
}

QVariantList withoutNulls(const QVariantList &list)
{
    // Keeps the order of the remaining items, dropping both invalid and null-valued variants.
    QVariantList out;
    for (const QVariant &item : list) {
        if (!item.isNull())
            out.append(item);
    }
    return out;
}

BriskUtil *BriskUtil::create(QQmlEngine *, QJSEngine *)
{
    // Created on first call and shared by every QML engine; CppOwnership keeps an engine from
    // deleting it.
    static BriskUtil *instance = new BriskUtil;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

bool BriskUtil::responsiveVisibility(qreal width, bool phone, bool tablet, bool tabletLandscape, bool desktop)
{
    return vantrel::responsiveVisibility(width, phone, tablet, tabletLandscape, desktop);
}

QString BriskUtil::maybeHandleOverflow(const QString &text, int maxChars)
{
    return vantrel::maybeHandleOverflow(text, maxChars);
}

QString BriskUtil::dateTimeFormat(const QString &format, const QDateTime &dateTime, const QString &locale)
{
    return vantrel::dateTimeFormat(format, dateTime, locale);
}

void BriskUtil::launchURL(const QString &url)
{
    // Returns at once while the launch continues in the background; failures only reach the log.
    launchAndLog(url);
}

}
