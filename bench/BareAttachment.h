#pragma once

#include "db/DeploymentSettings.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <vector>

namespace qm::bench {

// One attachment of the bare client, set up as the program sets up its own: a read-only
// read-committed no-wait transaction that is never committed, and the parameters of a
// read-committed no-wait write transaction for each write (startWrite), committed right after it.
// The benchmarks' bare sides add their statements on top.
class BareAttachment {
public:
    explicit BareAttachment(const db::DeploymentSettings& s)
        : master_(Firebird::fb_get_master_interface()), status_(master_->getStatus()),
          st_(status_) {
        using namespace Firebird;
        IUtil* util = master_->getUtilInterface();
        dpb_ = util->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0);
        dpb_->insertString(&st_, isc_dpb_user_name, s.user.toUtf8().constData());
        dpb_->insertString(&st_, isc_dpb_password, s.password.toUtf8().constData());
        dpb_->insertString(&st_, isc_dpb_lc_ctype, "WIN1250");
        provider_ = master_->getDispatcher();
        att_ = provider_->attachDatabase(&st_, s.connectionString().toUtf8().constData(),
                                         dpb_->getBufferLength(&st_), dpb_->getBuffer(&st_));
        readTpb_ = util->getXpbBuilder(&st_, IXpbBuilder::TPB, nullptr, 0);
        writeTpb_ = util->getXpbBuilder(&st_, IXpbBuilder::TPB, nullptr, 0);
        for (auto tag : {isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait}) {
            readTpb_->insertTag(&st_, tag);
            writeTpb_->insertTag(&st_, tag);
        }
        readTpb_->insertTag(&st_, isc_tpb_read);
        writeTpb_->insertTag(&st_, isc_tpb_write);
        load_ = att_->startTransaction(&st_, readTpb_->getBufferLength(&st_),
                                       readTpb_->getBuffer(&st_));
    }
    ~BareAttachment() {
        load_->rollback(&st_);
        att_->detach(&st_);
        provider_->release();
        writeTpb_->dispose();
        readTpb_->dispose();
        dpb_->dispose();
        status_->dispose();
    }
    BareAttachment(const BareAttachment&) = delete;
    BareAttachment& operator=(const BareAttachment&) = delete;

protected:
    Firebird::ITransaction* startWrite() {
        return att_->startTransaction(&st_, writeTpb_->getBufferLength(&st_),
                                      writeTpb_->getBuffer(&st_));
    }

    Firebird::IMaster* master_;
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper st_;
    Firebird::IXpbBuilder* dpb_ = nullptr;
    Firebird::IXpbBuilder* readTpb_ = nullptr;
    Firebird::IXpbBuilder* writeTpb_ = nullptr;
    Firebird::IProvider* provider_ = nullptr;
    Firebird::IAttachment* att_ = nullptr;
    Firebird::ITransaction* load_ = nullptr;
};

// The bare client's side of a listing: one SQL text prepared once on its own attachment, and
// every row of it fetched into the client's message buffer and nothing else.
class BareFetch : public BareAttachment {
public:
    BareFetch(const db::DeploymentSettings& s, const char* sql) : BareAttachment(s) {
        using namespace Firebird;
        stmt_ = att_->prepare(&st_, load_, 0, sql, SQL_DIALECT_V6,
                              IStatement::PREPARE_PREFETCH_METADATA);
        out_ = stmt_->getOutputMetadata(&st_);
        buffer_.resize(out_->getMessageLength(&st_));
    }
    ~BareFetch() {
        out_->release();
        stmt_->free(&st_);
    }

    int fetchAll() {
        using namespace Firebird;
        IResultSet* rs = stmt_->openCursor(&st_, load_, nullptr, nullptr, out_, 0);
        int rows = 0;
        while (rs->fetchNext(&st_, buffer_.data()) == IStatus::RESULT_OK)
            ++rows;
        rs->close(&st_);
        return rows;
    }

private:
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IMessageMetadata* out_ = nullptr;
    std::vector<unsigned char> buffer_;
};

// The median of the rounds' figures.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace qm::bench
