#pragma once

#include <QString>

#include <functional>

// Told how far a long run has come (total 0: not known); returns false to
// cancel it.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

// How an export ended.
struct ExportOutcome {
    enum class Status { Done, Cancelled, Failed };

    Status status = Status::Done;
    QString error; // what went wrong, for the user; empty unless Failed
    qint64 items = 0;

    bool done() const { return status == Status::Done; }
    bool cancelled() const { return status == Status::Cancelled; }
    bool failed() const { return status == Status::Failed; }

    static ExportOutcome failure(const QString& why)
    {
        ExportOutcome o;
        o.status = Status::Failed;
        o.error = why;
        return o;
    }
};
