// Names, colours and folders of the desktop application.
#pragma once

#include "corvane/version.h"

#include <QString>
#include <QStringList>

namespace app {

inline const QStringList COLUMNS = {QStringLiteral("date"),      QStringLiteral("narration"),
                                    QStringLiteral("reference"), QStringLiteral("debit"),
                                    QStringLiteral("credit"),    QStringLiteral("balance"),
                                    QStringLiteral("source")};

inline constexpr int TALLY_LIST_TIMEOUT_SECONDS = 180;
inline const QString LOCAL_TALLY_HOST = QStringLiteral("127.0.0.1");
inline const QString APP_VERSION = QStringLiteral(CORVANE_VERSION);
inline const QString APP_TITLE = QStringLiteral("Corvane PDF to Tally");

inline const QString APP_BG = QStringLiteral("#eef4f8");
inline const QString CARD_BG = QStringLiteral("#ffffff");
inline const QString BRAND_BG = QStringLiteral("#12324a");
inline const QString BRAND_ACCENT = QStringLiteral("#00a6a6");
inline const QString TEXT_DARK = QStringLiteral("#17212b");
inline const QString GRID_BG = QStringLiteral("#d7e1e8");
inline const QString TABLE_BG = QStringLiteral("#fbfdff");
inline const QString TABLE_HEADER_BG = QStringLiteral("#e5edf3");
inline const QString TABLE_SELECT_BG = QStringLiteral("#bfe8ea");

inline const QString BALANCE_WARNING_BG = QStringLiteral("#ffd6d6");
// A row that repeats a row of another statement: greyed, never posted.
inline const QString DUPLICATE_ROW_BG = QStringLiteral("#e3e6ea");
inline const QString DUPLICATE_ROW_TEXT = QStringLiteral("#6b7680");
// A purchase invoice row made from the invoice's totals (no item line read).
inline const QString TOTALS_ROW_BG = QStringLiteral("#fff6d9");
inline constexpr QStringView FROM_TOTALS_NOTE =
    u"One row for the invoice's taxable value: no item line could be read, and the printed totals agree.";
inline const QString EVEN_ROW_BG = QStringLiteral("#f7fbff");
inline const QString ODD_ROW_BG = QStringLiteral("#eef6fb");
// A row still on the default ledger: its Ledger cell is faint.
inline const QString LEDGER_DEFAULT_TEXT = QStringLiteral("#7a8a96");

inline const QString READY_STATUS = QStringLiteral("Ready. Import a bank statement PDF.");
inline const QString BUSY_STATUS =
    QStringLiteral("An import or a posting is running. Wait for it to finish before starting another.");
// How long after the last change the review is written to AUTOSAVE_FILE().
inline constexpr int AUTOSAVE_DELAY_MS = 800;

// The purchase invoice window's grid columns, in order.
inline const QStringList PURCHASE_COLUMNS = {
    QStringLiteral("date"),       QStringLiteral("invoice_no"), QStringLiteral("supplier"),
    QStringLiteral("item_name"),  QStringLiteral("hsn"),        QStringLiteral("unit"),
    QStringLiteral("qty"),        QStringLiteral("rate"),       QStringLiteral("gst_percent"),
    QStringLiteral("gst_amount"), QStringLiteral("taxable"),    QStringLiteral("cgst"),
    QStringLiteral("sgst"),       QStringLiteral("igst"),       QStringLiteral("total"),
    QStringLiteral("source")};
inline const QString PURCHASE_READY_STATUS = QStringLiteral("Ready. Import purchase invoice PDF.");

// Folders and files. They are functions, not values fixed at start, because
// the application folder can be redirected by CORVANE_APP_DIR (tests and
// installed copies) and the home folder by HOME.

// The user's files (presets, diagnostics, the autosaved review): the folder
// of the program's executable on Windows, $XDG_DATA_HOME/corvane-pdf-to-tally
// elsewhere; CORVANE_APP_DIR when set.
QString APP_DATA_DIR();
// Files shipped with the program (icon, logo): beside the executable, or
// ../share/corvane-pdf-to-tally from it in an installed Linux layout.
QString PACKAGE_DIR();
QString DIAGNOSTIC_DIR();
QString NARRATION_ITEMS_FILE();
QString LEGACY_NARRATION_ITEMS_FILE();
QString PERSISTENT_DATA_DIR();
QString APP_ICON_FILE();
QString ABOUT_LOGO_FILE();
// The review saved after every change, offered back after a crash.
QString AUTOSAVE_FILE();
// The purchase invoice window's rows, kept the same way.
QString PURCHASE_AUTOSAVE_FILE();
// The largest autosave offered back: a review of a hundred thousand rows is
// a few tens of MB. A larger file is refused before it is read.
inline constexpr qint64 AUTOSAVE_FILE_LIMIT = 256LL * 1024 * 1024;
// The ledger rules, and the ledgers the user set by hand in the grid (learned
// again with the books), of one TallyPrime company: an accountant keeps the
// books of many, and a rule made for one client must not reach the next.
// Each company has a folder of its own in COMPANIES_DIR().
QString COMPANIES_DIR();
QString COMPANY_DIR(const QString& company);
QString LEDGER_RULES_FILE(const QString& company);
QString LEDGER_CHOICES_FILE(const QString& company);
// Where the rules and choices were kept before they were kept per company,
// in the application folder itself: a start that finds them moves them to
// the company then chosen.
QString LEDGER_RULES_FILE();
QString LEDGER_CHOICES_FILE();

inline const QString LATEST_RELEASE_FILENAME = QStringLiteral("CorvanePdfToTally_Setup_Small.zip");
// The release server (a deployment setting, CORVANE_RELEASE_SERVER at
// configure time; the environment variable CORVANE_RELEASE_URL overrides it)
// followed by the archive's path; empty when no server is set.
QString LATEST_RELEASE_URL();
// Where releases are published, said to the user when no server is set.
inline const QString RELEASES_PUBLISHED_TEXT = QStringLiteral(
    "This copy of Corvane PDF to Tally has no place to download new versions from. New versions are "
    "published by the people who gave you this copy: ask them for the latest setup.");
// The About dialog's contact line (CORVANE_ABOUT_CONTACT at configure time).
QString ABOUT_CONTACT_LINE();

} // namespace app
