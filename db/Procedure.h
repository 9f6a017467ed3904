#pragma once

#include "Connection.h"
#include "Message.h"
#include "Value.h"
#include "WriteTransaction.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Firebird {
class IStatement;
class ITransaction;
} // namespace Firebird

namespace qm::db {

struct StatementCall;

// The form in which the program sets a parameter; the server converts it to the procedure's own
// parameter type (so a text that is no number fails there with the server's conversion error).
enum class Form { Integer, Text, Date };
// Query: rows read (SELECT); Execute: a write in a transaction of the caller's; Committed: a
// write the server commits as the call ends, answering with one row of result values.
enum class ProcedureKind { Query, Execute, Committed };

// The type a parameter is declared with in its component's parameter list. It documents the
// procedure's own parameter; what reaches the server is the passed-as form.
struct Declared {
    enum class Kind { None, Integer, Text, Date, Decimal };
    Kind kind = Kind::None;
    int length = 0; // Text: characters; Decimal: digits
    int scale = 0;  // Decimal: digits after the point

    static constexpr Declared none() { return {}; }
    static constexpr Declared integer() { return {Kind::Integer}; }
    static constexpr Declared date() { return {Kind::Date}; }
    static constexpr Declared text(int characters) { return {Kind::Text, characters}; }
    static constexpr Declared decimal(int digits, int scale) {
        return {Kind::Decimal, digits, scale};
    }
    bool operator==(const Declared&) const = default;
};

// A parameter of a catalogue procedure with the form the program sets it in (db/Params.h).
template <Form F> struct Param { const char* name; };
using IntegerParam = Param<Form::Integer>;
using TextParam = Param<Form::Text>;
using DateParam = Param<Form::Date>;

struct ParamDef {
    template <Form F>
    constexpr ParamDef(Param<F> param, Declared declared)
        : name(param.name), declared(declared), passedAs(F) {}

    const char* name;
    Declared declared;
    Form passedAs;
};

struct ProcedureDef {
    const char* component;
    const char* procedure;
    ProcedureKind kind;
    TransactionRole transaction;
    const char* sql;
    std::vector<ParamDef> params;
    // Committed: the result values the call answers with, each read as text.
    std::vector<const char*> results = {};
};

// One procedure component: its SQL text, its parameters set by name, and (for a query) the rows
// of its last result, all fetched when it opened.
class Procedure {
public:
    Procedure(Connection& connection, const ProcedureDef& def);
    ~Procedure();
    Procedure(const Procedure&) = delete;
    Procedure& operator=(const Procedure&) = delete;

    const ProcedureDef& def() const { return def_; }
    const char* name() const { return def_.component; }

    // Sets a parameter of this procedure (db/Params.h); one of another procedure is a logic error.
    void set(IntegerParam param, qint32 value);
    void set(TextParam param, const QString& value);
    void set(DateParam param, const QDate& value);

    // Query step: closes the previous result, sends the parameters, fetches every row and stands
    // on the first one. When the attachment turns out to be gone, the query attaches again and
    // runs once more before it fails.
    void open();
    void close();
    bool isOpen() const { return open_; }

    // Rows the server really returned.
    int fetchedRows() const { return int(result_.rows()); }
    bool onRow() const { return current_ < result_.rows(); }
    // The count column of the first row as an integer; 0 for an empty result.
    int readCount(const char* countColumn);
    // Moves to the next row; false when the last real row has been passed.
    bool next();

    // The row walk: for n = 1 to count, moving on when n is 2 or more, calls visit on each row.
    // The walk never reads past the real last row, whatever the count says.
    template <class Visit> void walkRows(int count, Visit&& visit) {
        for (int n = 1; n <= count; ++n) {
            if (n >= 2 && !next())
                break;
            if (!onRow())
                break;
            visit();
        }
    }

    // Columns of the current row, by name.
    qint32 asInteger(const char* column) const;
    // A whole number of up to 64 bits (BIGINT); 0 for null.
    qint64 asBigInteger(const char* column) const;
    QString asText(const char* column) const;
    QDateTime asDateTime(const char* column) const;
    bool isNull(const char* column) const;
    // A column of the current row as the server sent it, in its own type; the value stays until
    // the walk moves to another row.
    const Value& value(const char* name) const { return column(name); }
    // The same, moved out of the current row, which then reads as null in that column: for a
    // caller that keeps the value and reads the column of that row no more.
    Value take(const char* name);

    // A column of this result found once by name, for a walk over many rows; it names the same
    // column until the next query.
    struct Column {
        size_t index;
    };
    Column columnOf(const char* name) const { return {columnPosition(name)}; }
    const Value& value(Column c) const;
    qint32 asInteger(Column c) const;
    // The text asText() gives, written into `into` in place of what it held (its room reused).
    void readText(Column c, QString& into) const;
    // Writes the column of the current row into a grid's cell, as value(c).putInto() does.
    void putInto(Column c, GridTable& grid, int row, int gridColumn) const;

    // Write step: prepare, execute once, release, commit the write's own transaction at once.
    // When any of it fails the write's transaction is rolled back before the error propagates. A
    // write is never sent twice: when the attachment is lost during the write its error
    // propagates (whether the server recorded it is then unknown), and only the next call
    // attaches again.
    void execute();
    // The execute of the write step in a transaction of the caller's, which commits it; the
    // statement is released afterwards unless kept prepared.
    void executeIn(WriteTransaction& write);
    // A query that writes (a row-returning procedure that changes the database) in a transaction
    // of the caller's: run once, never again on a new attachment; rows as for open().
    void openIn(WriteTransaction& write);
    // A committed write: run in the connection's committing transaction, which the server
    // commits as the call ends, so the write is its own transaction at one turn on the wire. A
    // write of results (Committed) goes to the server with its statement and parameters in one
    // call, nothing prepared beforehand, and its result values are the one row, read as text; a
    // write without results (Execute) runs its prepared statement, kept for a run of writes
    // while setKeepPrepared() says so. A write is never sent twice: when the attachment is lost
    // during the call its error propagates (whether the server committed it is then unknown),
    // and only the next call attaches again. Any other failure leaves nothing of the call in the
    // database.
    void executeCommitted();
    // What a committed write does before anything of it is sent: attaches again when an earlier
    // call found the attachment gone, and starts the connection's committing transaction when
    // there is none. A failure here means nothing of the write was sent.
    void startCommitting();

    // The names of the result columns of the procedure as the server describes them, without
    // running it; for checking that the server's procedures are those this program needs.
    std::vector<std::string> describeColumns();

    // Frees the prepared statement; the component prepares again on its next call.
    void releaseStatement();

    // While set, a successful write keeps its statement prepared for the next call (a long run of
    // writes of one procedure); each call is still committed on its own. Clearing it releases the
    // statement.
    void setKeepPrepared(bool keep);

private:
    friend class Connection;
    // Lets go of the statement of a lost attachment without a word to the server.
    void forgetStatement() { statement_.forget(); }
    // Attaches again when an earlier call found the attachment gone; true when it did.
    bool attachIfLost();
    // run() that tells the connection about a failure first.
    void runNoted(bool fetch, Firebird::ITransaction* transaction);
    // A write without results in the transaction: its statement released after it unless kept,
    // and after a failure in any case.
    void runWrite(Firebird::ITransaction* transaction);
    const ParamDef& param(const char* name, Form form) const;
    const Value& column(const char* name) const { return value(Column{columnPosition(name)}); }
    size_t columnPosition(const char* name) const;
    // Points a call at the attachment, the transaction (none given: the read transaction, started
    // here first when need be) and its statement (prepared by the call when there is none yet).
    void aim(StatementCall& call, Firebird::ITransaction* transaction);
    // The statement the call prepared, once the call has ended in time.
    void takePrepared(StatementCall& call);
    // Sends the parameters and runs the statement in the transaction (none given: the read
    // transaction), fetching every row when asked to.
    void run(bool fetch, Firebird::ITransaction* transaction);

    Connection& connection_;
    const ProcedureDef& def_;
    std::string positionalSql_;
    std::vector<std::string> markerNames_; // parameter names in the order of their markers
    std::map<std::string, ParamValue> params_;
    Ref<Firebird::IStatement> statement_;
    std::vector<std::string> columnNames_;
    // The columns found by name in this result, by the address of the name asked for: the
    // callers name columns with the constants of db::col, so a walk over many rows searches for
    // each column once.
    mutable std::vector<std::pair<const char*, size_t>> foundColumns_;
    // The rows of the last result as the server sent them.
    ResultRows result_;
    // The previous result's memory, on its way to the next query.
    ResultRows spare_;
    // The values of the current row read so far: a value is decoded when it is first read, and
    // kept while the walk stands on its row (valueRow_ tells, per column, the row it is of).
    mutable std::vector<Value> values_;
    mutable std::vector<size_t> valueRow_;
    // Lends its room to the texts on their way into grid cells.
    mutable QString scratch_;
    size_t current_ = 0;
    bool open_ = false;
    bool keepPrepared_ = false;
};

// Turns ":NAME" parameter markers into "?" and lists the names in marker order; quoted text is
// left alone.
std::string positionalSql(const std::string& sql, std::vector<std::string>& names);

} // namespace qm::db
