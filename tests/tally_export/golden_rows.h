// Statement rows of every kind the voucher document writes; golden/voucher_document.xml
// is their document (company Sharma Electricals, bank HDFC Bank A/c, counter
// Suspense, presets ATM CASH WDL and CASH DEP, cash ledger Cash).
#pragma once
#include "core/transaction.h"

inline core::Transactions golden_rows()
{
    const auto make = [](const char* date, const char* narration, const char* reference, double debit,
                         double credit, double balance) {
        core::Transaction row;
        row.date = QString::fromUtf8(date);
        row.narration = QString::fromUtf8(narration);
        row.reference = QString::fromUtf8(reference);
        row.debit = debit;
        row.credit = credit;
        row.balance = balance;
        row.source = QStringLiteral("hdfc_april.pdf");
        return row;
    };
    return {make("01/04/2025", "NEFT-HDFC0000123-ACME TRADERS", "N091250012345", 0, 125000, 325000),
            make("02/04/2025", "UPI/DR/412345678901/SHARMA ELEC/okaxis", "412345678901", 2360.5, 0, 322639.5),
            make("03/04/2025", "ATM CASH WDL 1234 MG ROAD", "", 10000, 0, 312639.5),
            make("04/04/2025", "BY CLG CHQ 004512", "004512", 0, 48000, 360639.5),
            make("05/04/2025", "CASH DEP KORAMANGALA", "000000", 0, 15000, 375639.5),
            make("06/04/2025", "BANK CHARGES & GST <APR>", "", 354, 0, 375285.5),
            make("06/04/2025", "BANK CHARGES & GST <APR>", "", 354, 0, 374931.5),
            make("07/04/2025", "OPENING NOTE", "", 0, 0, 374931.5)};
}
