/*
 * Answers where the program keeps its files and where the latest release is fetched from. Paths
 * are built on a few base folders: APP_DATA_DIR for the user's files, PACKAGE_DIR for what ships
 * with the program, and PERSISTENT_DATA_DIR for the service keys. Nothing is cached, so a change
 * of the environment variables shows at the next call. The program's folder comes from
 * QCoreApplication, so the application object must exist first. Most functions only name a path;
 * creating its folder is left to the caller.
 */
#include "app/app_constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace app {

namespace {

// A file in the user's folder replaces the packaged one of the same name. The packaged path is
// returned unchecked, so callers must cope with a file that is not there.
QString in_app_or_package(const QString& name)
{
    const QString local = QDir(APP_DATA_DIR()).filePath(name);
    if (QFileInfo::exists(local))
        return local;
    return QDir(PACKAGE_DIR()).filePath(name);
}

} // namespace

QString APP_DATA_DIR()
{
    // Overrides the folder on every system. A relative value is resolved against the current
    // directory, and the folder is not created here.
    const QString configured = qEnvironmentVariable("CORVANE_APP_DIR");
    if (!configured.isEmpty())
        return QDir(configured).absolutePath();
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath();
#else
    // Installed programs live in read-only folders here: the user's files go
    // to the XDG data home instead.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules tell programs to ignore a relative path in this variable, so it is treated
    // like an unset one.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir(QDir::homePath()).filePath(QStringLiteral(".local/share"));
    const QString folder = QDir(base).filePath(QStringLiteral("corvane-pdf-to-tally"));
    QDir().mkpath(folder);
    return folder;
#endif
}

QString PACKAGE_DIR()
{
    const QString program = QCoreApplication::applicationDirPath();
#ifndef Q_OS_WIN
    // An installed program finds its files in ../share; a build runs beside them.
    const QString shared = QDir(program).filePath(QStringLiteral("../share/corvane-pdf-to-tally"));
    // A program in /usr/bin looks for /usr/share/corvane-pdf-to-tally; cleanPath takes the ".."
    // out of the result.
    if (QFileInfo(shared).isDir())
        return QDir::cleanPath(shared);
#endif
    return program;
}

QString DIAGNOSTIC_DIR()
{
    return QDir(APP_DATA_DIR()).filePath(QStringLiteral("tally_diagnostics"));
}

QString NARRATION_ITEMS_FILE()
{
    return QDir(APP_DATA_DIR()).filePath(QStringLiteral("narration_items.json"));
}

// Lies under the home folder, so CORVANE_APP_DIR does not move it. The window's constructor passes
// it on together with NARRATION_ITEMS_FILE.
QString LEGACY_NARRATION_ITEMS_FILE()
{
    return QDir(QDir::homePath())
        .filePath(QStringLiteral("Documents/Harrowell Pdf to Tally/narration_items.json"));
}

QString PERSISTENT_DATA_DIR()
{
    // Independent of APP_DATA_DIR. Where PROGRAMDATA is unset, the folder falls under the user's
    // home; configure_key creates it before writing.
    QString root = qEnvironmentVariable("PROGRAMDATA");
    if (root.isEmpty())
        root = QDir(QDir::homePath()).filePath(QStringLiteral("AppData/Local"));
    return QDir(root).filePath(QStringLiteral("Corvane PDF to Tally"));
}

QString APP_ICON_FILE()
{
    return in_app_or_package(QStringLiteral("app_icon.ico"));
}

QString ABOUT_LOGO_FILE()
{
    return in_app_or_package(QStringLiteral("about_logo.jpeg"));
}

QString AUTOSAVE_FILE()
{
    return QDir(APP_DATA_DIR()).filePath(QStringLiteral("review_autosave.json"));
}

QString PURCHASE_AUTOSAVE_FILE()
{
    return QDir(APP_DATA_DIR()).filePath(QStringLiteral("purchase_autosave.json"));
}

QString LEDGER_RULES_FILE()
{
    return QDir(APP_DATA_DIR()).filePath(QStringLiteral("ledger_rules.json"));
}

QString LEDGER_CHOICES_FILE()
{
    return QDir(APP_DATA_DIR()).filePath(QStringLiteral("ledger_choices.json"));
}

QString COMPANIES_DIR()
{
    return QDir(APP_DATA_DIR()).filePath(QStringLiteral("companies"));
}

QString COMPANY_DIR(const QString& company)
{
    // The company's name as TallyPrime shows it, made safe as a folder name
    // on every system: no separators or characters Windows refuses, no
    // blanks or dots at the ends, no names Windows keeps for devices.
    static const QRegularExpression refused(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    // Runs first, so tabs and line breaks become single blanks here instead of underscores below.
    // "A/C: Main." then turns into "A_C_ Main." and, without its last dot, "A_C_ Main".
    QString name = company.simplified();
    name.replace(refused, QStringLiteral("_"));
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Trimmed again because the cut at 80 characters, or the removal of leading dots, can leave a
    // blank at an end.
    name = name.left(80).trimmed();
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Matches the whole name in any case: "Con" becomes "Con_", while "Contoso" is left alone.
    if (device.match(name).hasMatch())
        name += QLatin1Char('_');
    // Reached for an empty company or one made of dots and blanks. Without a name here the path
    // would be the folder of all companies itself.
    if (name.isEmpty())
        name = QStringLiteral("My Company");
    return QDir(COMPANIES_DIR()).filePath(name);
}

// The company's own rules; the overload without a company names a file directly in the data
// folder.
QString LEDGER_RULES_FILE(const QString& company)
{
    return QDir(COMPANY_DIR(company)).filePath(QStringLiteral("ledger_rules.json"));
}

QString LEDGER_CHOICES_FILE(const QString& company)
{
    return QDir(COMPANY_DIR(company)).filePath(QStringLiteral("ledger_choices.json"));
}

QString LATEST_RELEASE_URL()
{
    QString server = qEnvironmentVariable("CORVANE_RELEASE_URL").trimmed();
    if (server.isEmpty())
        server = QStringLiteral(CORVANE_RELEASE_SERVER);
    // Takes off trailing slashes so that exactly one joins the file name. A value of slashes alone
    // ends up empty, which download_latest_release reads as no server configured.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    if (server.isEmpty())
        return {};
    return server + QLatin1Char('/') + LATEST_RELEASE_FILENAME;
}

QString ABOUT_CONTACT_LINE()
{
    return QStringLiteral(CORVANE_ABOUT_CONTACT);
}

} // namespace app
