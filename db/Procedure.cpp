#include "Procedure.h"

#include "FbClient.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

using namespace Firebird;

namespace qm::db {

namespace {

// The longest result text of a committed write, in bytes.
constexpr unsigned kResultTextBytes = 128;
// No row: a value not read on any row yet.
constexpr size_t kNoRow = std::numeric_limits<size_t>::max();

DbError notWholeNumber(const QString& shown, const char* column) {
    return DbError(QStringLiteral("„%1” nie jest poprawną liczbą całkowitą (kolumna %2).")
                       .arg(shown, QString::fromLatin1(column)));
}

} // namespace

// A call that runs one procedure's statement, preparing it first when it is not prepared yet.
struct StatementCall : CallData {
    using CallData::CallData;
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
    IStatement* statement = nullptr;
    std::string sql;
    Ref<IStatement> prepared; // the statement, when this call prepared it

    void prepareIfNeeded() {
        if (statement)
            return;
        prepared.reset(attachment->prepare(&st, transaction, 0, sql.c_str(), SQL_DIALECT_V6,
                                           IStatement::PREPARE_PREFETCH_METADATA));
        statement = prepared.get();
    }
};

namespace {

// A call of the query or write step: the parameters it sends and the rows it fetches.
struct RunCall : StatementCall {
    using StatementCall::StatementCall;
    const char* component = nullptr; // the catalogue's own text, there for the whole run
    std::vector<InputParam> input;
    bool fetch = false;
    Ref<IMessageMetadata> sendMeta;
    std::vector<unsigned char> in;
    std::vector<std::string> columnNames;
    ResultRows rows{codec};
};

void prepareAndBind(RunCall& r) {
    r.prepareIfNeeded();
    Ref<IMessageMetadata> inMeta(r.statement->getInputMetadata(&r.st));
    Ref<IMetadataBuilder> builder(inMeta->getBuilder(&r.st));
    const unsigned inCount = inMeta->getCount(&r.st);
    if (inCount != r.input.size())
        throw std::logic_error(std::string(r.component) + ": parameter count mismatch");
    for (unsigned i = 0; i < inCount; ++i) {
        builder->setType(&r.st, i, r.input[i].type + 1);
        builder->setLength(&r.st, i, r.input[i].length);
        if (r.input[i].type == SQL_VARYING)
            builder->setCharSet(&r.st, i, r.input[i].charset);
        else
            builder->setScale(&r.st, i, 0);
    }
    r.sendMeta.reset(builder->getMetadata(&r.st));
    r.in.resize(r.sendMeta->getMessageLength(&r.st));
    for (unsigned i = 0; i < inCount; ++i) {
        const short notNull = 0;
        std::memcpy(r.in.data() + r.sendMeta->getNullOffset(&r.st, i), &notNull, sizeof notNull);
        std::memcpy(r.in.data() + r.sendMeta->getOffset(&r.st, i), r.input[i].data.constData(),
                    size_t(r.input[i].data.size()));
    }
}

void sendAndFetch(RunCall& r) {
    if (!r.fetch) {
        r.statement->execute(&r.st, r.transaction, r.sendMeta.get(), r.in.data(), nullptr, nullptr);
        return;
    }
    Ref<IMessageMetadata> outMeta(r.statement->getOutputMetadata(&r.st));
    const unsigned outCount = outMeta->getCount(&r.st);
    std::vector<OutputField> fields(outCount);
    r.columnNames.resize(outCount);
    for (unsigned i = 0; i < outCount; ++i) {
        fields[i] = {outMeta->getAlias(&r.st, i),  outMeta->getType(&r.st, i) & ~1u,
                     outMeta->getOffset(&r.st, i), outMeta->getNullOffset(&r.st, i),
                     outMeta->getLength(&r.st, i), outMeta->getCharSet(&r.st, i),
                     outMeta->getScale(&r.st, i)};
        r.columnNames[i] = fields[i].name;
    }
    std::vector<unsigned char> out(outMeta->getMessageLength(&r.st));
    r.rows.restart(std::move(fields));
    Ref<IResultSet> cursor(r.statement->openCursor(&r.st, r.transaction, r.sendMeta.get(),
                                                   r.in.data(), outMeta.get(), 0));
    while (cursor->fetchNext(&r.st, out.data()) == IStatus::RESULT_OK)
        r.rows.append(out.data());
    r.rows.dropSpareBlocks();
    end(cursor, [&](IResultSet* c) { c->close(&r.st); });
}

} // namespace

std::string positionalSql(const std::string& sql, std::vector<std::string>& names) {
    std::string out;
    names.clear();
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == ':' && i + 1 < sql.size() &&
            (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
            size_t j = i + 1;
            while (j < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                ++j;
            names.push_back(sql.substr(i + 1, j - i - 1));
            out += '?';
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

Procedure::Procedure(Connection& connection, const ProcedureDef& def)
    : connection_(connection), def_(def), result_(connection.codec()), spare_(connection.codec()) {
    positionalSql_ = positionalSql(def.sql, markerNames_);
    for (const auto& name : markerNames_) {
        bool known = false;
        for (const auto& p : def_.params)
            known = known || name == p.name;
        if (!known)
            throw std::logic_error(std::string(def.component) + ": no parameter " + name);
    }
    connection_.attach(this);
}

Procedure::~Procedure() {
    close();
    releaseStatement();
    connection_.detach(this);
}

const ParamDef& Procedure::param(const char* name, Form form) const {
    for (const auto& p : def_.params) {
        if (std::strcmp(p.name, name) == 0) {
            if (p.passedAs != form)
                throw std::logic_error(std::string(def_.component) + ": " + name +
                                       " is passed in another form");
            return p;
        }
    }
    throw std::logic_error(std::string(def_.component) + ": no parameter " + name);
}

void Procedure::set(IntegerParam p, qint32 value) {
    params_[param(p.name, Form::Integer).name] = value;
}

void Procedure::set(TextParam p, const QString& value) {
    params_[param(p.name, Form::Text).name] = value;
}

void Procedure::set(DateParam p, const QDate& value) {
    params_[param(p.name, Form::Date).name] = value;
}

void Procedure::close() {
    // The memory of a long result goes with it: a new store, since emptying vectors would keep
    // their capacity.
    result_ = ResultRows(connection_.codec());
    spare_ = ResultRows(connection_.codec());
    values_ = std::vector<Value>();
    valueRow_ = std::vector<size_t>();
    scratch_ = QString();
    columnNames_.clear();
    foundColumns_.clear();
    current_ = 0;
    open_ = false;
}

void Procedure::releaseStatement() {
    if (!statement_)
        return;
    if (connection_.lost()) {
        statement_.forget(); // nothing to ask a server that no longer serves the attachment
        return;
    }
    if (connection_.endInTime([s = statement_.get()](Status& st) { s->free(&st); }))
        statement_.forget();
    else
        statement_.reset();
}

void Procedure::aim(StatementCall& call, ITransaction* transaction) {
    call.transaction = transaction ? transaction : connection_.readTransaction();
    call.attachment = connection_.attachment();
    call.statement = statement_.get();
    if (!call.statement)
        call.sql = positionalSql_;
}

void Procedure::takePrepared(StatementCall& call) {
    if (call.prepared)
        statement_ = std::move(call.prepared);
}

bool Procedure::attachIfLost() {
    if (!connection_.lost())
        return false;
    connection_.reconnect();
    return true;
}

void Procedure::runNoted(bool fetch, ITransaction* transaction) {
    try {
        run(fetch, transaction);
    } catch (const DbError& e) {
        connection_.noteFailure(e);
        throw;
    }
}

void Procedure::open() {
    if (def_.kind != ProcedureKind::Query || def_.transaction != TransactionRole::OnlyLoad)
        throw std::logic_error(std::string(def_.component) + " is not a reading query");
    // The memory of the previous result takes the new one.
    ResultRows previous = std::move(result_);
    close();
    spare_ = std::move(previous);
    // A query changes nothing, so it may be asked again: once on a new attachment when the old
    // one is gone, and once on a new statement when the server no longer knows the state of the
    // prepared one. The latter is how the first query on a statement prepared before an
    // administrator shut the attachment down fails: the server never took the closing of its
    // last cursor, and refuses to open another.
    bool reattached = attachIfLost();
    bool preparedAgain = false;
    for (;;) {
        try {
            runNoted(true, nullptr);
            break;
        } catch (const DbError& e) {
            // A call given up at its deadline is not asked again: the line it met is dead, and
            // the operator has waited long enough.
            if (e.isConnectionLost() && !reattached && !e.hasCode(isc_cancelled)) {
                connection_.reconnect();
                reattached = true;
            } else if (e.hasCode(isc_dsql_cursor_open_err) && !preparedAgain) {
                forgetStatement();
                preparedAgain = true;
            } else {
                throw;
            }
        }
    }
    open_ = true;
}

void Procedure::execute() {
    WriteTransaction write(connection_);
    executeIn(write);
    write.commit();
}

void Procedure::executeIn(WriteTransaction& write) {
    if (def_.kind != ProcedureKind::Execute)
        throw std::logic_error(std::string(def_.component) + " is not a writing procedure");
    // The caller's transaction object rolls a failed write back.
    runWrite(write.handle());
}

void Procedure::runWrite(ITransaction* transaction) {
    try {
        runNoted(false, transaction);
    } catch (const DbError&) {
        // The statement goes with the failed write.
        try {
            releaseStatement();
        } catch (const DbError&) {
            statement_.forget();
        }
        throw;
    }
    if (!keepPrepared_)
        releaseStatement();
}

void Procedure::openIn(WriteTransaction& write) {
    if (def_.kind != ProcedureKind::Query)
        throw std::logic_error(std::string(def_.component) + " is not a query");
    close();
    runNoted(true, write.handle());
    open_ = true;
}

namespace {

// A committed write: its statement, parameters and result values all in one call.
struct CommittedCall : CallData {
    using CallData::CallData;
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
    std::string sql; // a copy: a call given up may outlive the component
    std::vector<InputParam> input;
    std::vector<const char*> results;
    ResultRows row{codec};
};

// A message of these fields: the input as encodeInput() made it, the results as texts of the
// connection's code page.
Ref<IMessageMetadata> messageOf(CommittedCall& c, bool input) {
    const unsigned count = unsigned(input ? c.input.size() : c.results.size());
    Ref<IMetadataBuilder> builder(firebirdMaster()->getMetadataBuilder(&c.st, count));
    for (unsigned i = 0; i < count; ++i) {
        const unsigned type = input ? c.input[i].type : unsigned(SQL_VARYING);
        builder->setType(&c.st, i, type + 1);
        if (type == SQL_VARYING) {
            builder->setLength(&c.st, i, input ? c.input[i].length : kResultTextBytes);
            builder->setCharSet(&c.st, i, input ? c.input[i].charset : c.codec.firebirdCharsetId());
        } else {
            builder->setLength(&c.st, i, c.input[i].length);
            builder->setScale(&c.st, i, 0);
        }
    }
    return Ref<IMessageMetadata>(builder->getMetadata(&c.st));
}

void runCommitted(CommittedCall& c) {
    Ref<IMessageMetadata> inMeta = messageOf(c, true);
    std::vector<unsigned char> in(inMeta->getMessageLength(&c.st));
    for (unsigned i = 0; i < c.input.size(); ++i) {
        const short notNull = 0;
        std::memcpy(in.data() + inMeta->getNullOffset(&c.st, i), &notNull, sizeof notNull);
        std::memcpy(in.data() + inMeta->getOffset(&c.st, i), c.input[i].data.constData(),
                    size_t(c.input[i].data.size()));
    }
    Ref<IMessageMetadata> outMeta = messageOf(c, false);
    std::vector<unsigned char> out(outMeta->getMessageLength(&c.st));
    c.attachment->execute(&c.st, c.transaction, 0, c.sql.c_str(), SQL_DIALECT_V6, inMeta.get(),
                          in.data(), outMeta.get(), out.data());
    std::vector<OutputField> fields(c.results.size());
    for (unsigned i = 0; i < c.results.size(); ++i)
        fields[i] = {c.results[i],
                     SQL_VARYING,
                     outMeta->getOffset(&c.st, i),
                     outMeta->getNullOffset(&c.st, i),
                     outMeta->getLength(&c.st, i),
                     outMeta->getCharSet(&c.st, i),
                     0};
    c.row.restart(std::move(fields));
    c.row.append(out.data());
}

} // namespace

void Procedure::executeCommitted() {
    if (def_.kind == ProcedureKind::Execute) {
        // A write without results: its statement prepared (and kept for a run of writes while
        // setKeepPrepared() says so), executed in the committing transaction.
        startCommitting();
        try {
            runWrite(connection_.committingTransaction());
        } catch (const DbError&) {
            if (!connection_.lost())
                connection_.endCommitting();
            throw;
        }
        return;
    }
    if (def_.kind != ProcedureKind::Committed)
        throw std::logic_error(std::string(def_.component) + " is not a committed write");
    close();
    auto c = std::make_shared<CommittedCall>(connection_.codec());
    c->sql = positionalSql_;
    c->results = def_.results;
    // Texts are converted before anything is sent, so a character outside the code page stops
    // the call with nothing sent.
    c->input = encodeInput(def_.component, markerNames_, params_, c->codec);
    startCommitting();
    try {
        c->transaction = connection_.committingTransaction();
        c->attachment = connection_.attachment();
        connection_.withDeadline([c] { runCommitted(*c); });
    } catch (const DbError& e) {
        connection_.noteFailure(e);
        if (!connection_.lost())
            connection_.endCommitting();
        throw;
    }
    for (const char* name : def_.results)
        columnNames_.emplace_back(name);
    result_ = std::move(c->row);
    values_.assign(columnNames_.size(), Value());
    valueRow_.assign(columnNames_.size(), kNoRow);
    open_ = true;
}

void Procedure::startCommitting() {
    attachIfLost();
    connection_.committingTransaction();
}

std::vector<std::string> Procedure::describeColumns() {
    attachIfLost();
    struct Describe : StatementCall {
        using StatementCall::StatementCall;
        std::vector<std::string> names;
    };
    auto d = std::make_shared<Describe>(connection_.codec());
    try {
        aim(*d, nullptr);
        const std::exception_ptr error = connection_.runCall([d] {
            d->prepareIfNeeded();
            Ref<IMessageMetadata> outMeta(d->statement->getOutputMetadata(&d->st));
            const unsigned count = outMeta->getCount(&d->st);
            for (unsigned i = 0; i < count; ++i)
                d->names.emplace_back(outMeta->getAlias(&d->st, i));
        });
        takePrepared(*d);
        if (error)
            std::rethrow_exception(error);
    } catch (const DbError& e) {
        connection_.noteFailure(e);
        throw;
    }
    return std::move(d->names);
}

void Procedure::setKeepPrepared(bool keep) {
    keepPrepared_ = keep;
    if (!keep)
        releaseStatement();
}

void Procedure::run(bool fetch, ITransaction* transaction) {
    auto r = std::make_shared<RunCall>(connection_.codec());
    r->component = def_.component;
    r->fetch = fetch;
    if (fetch)
        r->rows = std::exchange(spare_, ResultRows(connection_.codec()));
    // Texts are converted before anything is prepared or sent, so a character outside the code
    // page stops the call with nothing sent.
    r->input = encodeInput(def_.component, markerNames_, params_, r->codec);
    // The calls into the client library run under the connection's deadline, in one hand-over to
    // the call thread. Each call works on its own state only: the rows, the columns and a
    // statement it prepared are taken from it once it has ended in time.
    try {
        aim(*r, transaction);
        const std::exception_ptr error = connection_.runCall([r] {
            prepareAndBind(*r);
            sendAndFetch(*r);
        });
        takePrepared(*r);
        if (error)
            std::rethrow_exception(error);
    } catch (...) {
        result_ = ResultRows(connection_.codec());
        throw;
    }
    if (fetch) {
        columnNames_ = std::move(r->columnNames);
        foundColumns_.clear();
        result_ = std::move(r->rows);
        values_.assign(columnNames_.size(), Value());
        valueRow_.assign(columnNames_.size(), kNoRow);
    }
}

int Procedure::readCount(const char* countColumn) {
    if (result_.rows() == 0)
        return 0;
    current_ = 0;
    return asInteger(countColumn);
}

bool Procedure::next() {
    if (current_ < result_.rows())
        ++current_;
    return current_ < result_.rows();
}

size_t Procedure::columnPosition(const char* name) const {
    // The text at a remembered address is compared again, so a name that a caller wrote into
    // the same buffer since is searched for as any other.
    for (const auto& [asked, position] : foundColumns_)
        if (asked == name && std::strcmp(columnNames_[position].c_str(), name) == 0)
            return position;
    for (size_t i = 0; i < columnNames_.size(); ++i) {
        if (std::strcmp(columnNames_[i].c_str(), name) == 0) {
            if (foundColumns_.size() < columnNames_.size())
                foundColumns_.emplace_back(name, i);
            return i;
        }
    }
    throw DbError(QStringLiteral("%1: wynik nie ma kolumny %2.")
                      .arg(QString::fromLatin1(def_.component), QString::fromLatin1(name)));
}

const Value& Procedure::value(Column c) const {
    static const Value none;
    // Past the last row, or in an empty result, every column reads as null.
    if (!onRow())
        return none;
    if (valueRow_[c.index] != current_) {
        values_[c.index] = result_.value(current_, c.index);
        valueRow_[c.index] = current_;
    }
    return values_[c.index];
}

Value Procedure::take(const char* name) {
    const size_t i = columnPosition(name);
    if (!onRow())
        return {};
    Value v = valueRow_[i] == current_ ? std::move(values_[i]) : result_.value(current_, i);
    result_.forget(current_, i);
    valueRow_[i] = kNoRow;
    return v;
}

qint32 Procedure::asInteger(Column c) const {
    if (onRow() && valueRow_[c.index] != current_) {
        // A whole number is read without keeping its value.
        const Value v = result_.value(current_, c.index);
        if (v.type == Value::Type::Integer && v.integer >= std::numeric_limits<qint32>::min() &&
            v.integer <= std::numeric_limits<qint32>::max())
            return qint32(v.integer);
    }
    return asInteger(columnNames_[c.index].c_str());
}

void Procedure::readText(Column c, QString& into) const {
    if (!onRow()) {
        into.clear();
        return;
    }
    if (valueRow_[c.index] == current_)
        into = values_[c.index].render();
    else
        result_.text(current_, c.index, into);
}

void Procedure::putInto(Column c, GridTable& grid, int row, int gridColumn) const {
    if (onRow() && valueRow_[c.index] != current_)
        result_.putInto(current_, c.index, grid, row, gridColumn, scratch_);
    else
        value(c).putInto(grid, row, gridColumn);
}

bool Procedure::isNull(const char* name) const {
    return column(name).type == Value::Type::Null;
}

qint64 Procedure::asBigInteger(const char* name) const {
    const Value& v = column(name);
    const auto fail = [&](const QString& shown) { return notWholeNumber(shown, name); };
    switch (v.type) {
    case Value::Type::Null:
        return 0;
    case Value::Type::Integer:
    case Value::Type::Boolean:
        return v.integer;
    case Value::Type::Scaled: {
        qint64 x = v.integer;
        for (int s = v.scale; s < 0; ++s) {
            if (x % 10 != 0)
                throw fail(v.render());
            x /= 10;
        }
        for (int s = 0; s < v.scale; ++s)
            x *= 10;
        return x;
    }
    case Value::Type::Text: {
        bool ok = false;
        const qint64 result = v.text.trimmed().toLongLong(&ok);
        if (!ok)
            throw fail(v.text);
        return result;
    }
    default:
        throw fail(v.render());
    }
}

qint32 Procedure::asInteger(const char* name) const {
    const qint64 result = asBigInteger(name);
    if (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max())
        throw notWholeNumber(column(name).render(), name);
    return qint32(result);
}

QString Procedure::asText(const char* name) const {
    return column(name).render();
}

QDateTime Procedure::asDateTime(const char* name) const {
    const Value& v = column(name);
    switch (v.type) {
    case Value::Type::Null:
        return {};
    case Value::Type::Date:
    case Value::Type::Time:
    case Value::Type::Timestamp:
        return v.moment();
    case Value::Type::Text: {
        const QDateTime t = dateTimeFromText(v.text);
        if (t.isValid())
            return t;
        break;
    }
    default:
        break;
    }
    throw DbError(QStringLiteral("„%1” nie jest poprawną datą (kolumna %2).")
                      .arg(v.render(), QString::fromLatin1(name)));
}

} // namespace qm::db
