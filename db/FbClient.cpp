/*
 * Loads the Firebird client library at run time and keeps its master interface for the rest of the
 * process. It also turns the client's status vectors into DbError and shuts the library down at
 * the end. firebirdMaster() loads the library on first use through loadClientLibrary(), whose
 * first success fixes both the master and the fb_sqlstate entry that statusError() uses. Status
 * wraps a client status object, and its raise() throws the error text decoded with the
 * connection's codec.
 */
#include "FbClient.h"

#include "CallThread.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

using namespace Firebird;

namespace qm::db {

namespace {

using MasterEntry = IMaster* (*)();
using SqlStateEntry = void (*)(char*, const intptr_t*);

constexpr char kDefaultLibrary[] = "libfbclient.so.2";

// Guards the load and the two pointers set by the first successful one.
std::mutex loading;
IMaster* loadedMaster = nullptr;
SqlStateEntry loadedSqlState = nullptr;

} // namespace

QString clientLibraryPath() {
    const QString fromEnv = qEnvironmentVariable("QUELMORA_FBCLIENT");
    return fromEnv.isEmpty() ? QString::fromLatin1(kDefaultLibrary) : fromEnv;
}

IMaster* loadClientLibrary(const QString& path) {
    const std::lock_guard<std::mutex> lock(loading);
    // The library stays loaded for the whole run: the client's objects live in it.
    void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    const auto fail = [&](const QString& why) {
        return DbError(QStringLiteral("Nie można załadować biblioteki klienta Firebird %1: %2")
                           .arg(path, why));
    };
    if (!handle)
        throw fail(QString::fromLocal8Bit(dlerror()));
    auto entry = reinterpret_cast<MasterEntry>(dlsym(handle, "fb_get_master_interface"));
    if (!entry)
        throw fail(QStringLiteral("brak funkcji fb_get_master_interface"));
    IMaster* master = entry();
    if (!master)
        throw fail(QStringLiteral("biblioteka nie podała swojego interfejsu"));
    // Only the first load is kept; a later call returns its own master without replacing it.
    if (!loadedMaster) {
        loadedMaster = master;
        // May stay null; statusError() then leaves the SQLSTATE empty when the vector carries
        // none.
        loadedSqlState = reinterpret_cast<SqlStateEntry>(dlsym(handle, "fb_sqlstate"));
    }
    return master;
}

bool endClientLibrary(std::chrono::milliseconds leftCalls) {
    // When calls that were given up still run past leftCalls, the library is left as it is and
    // false is returned.
    if (!CallThread::endLeftCalls(leftCalls))
        return false;
    IMaster* master = nullptr;
    {
        const std::lock_guard<std::mutex> lock(loading);
        master = loadedMaster;
    }
    // The library was never loaded, so there is nothing to shut down.
    if (!master)
        return true;
    // The library's shutdown ends its threads and every attachment still open; the attachments
    // were closed before, so it has nothing to wait for.
    IProvider* provider = master->getDispatcher();
    IStatus* status = master->getStatus();
    CheckStatusWrapper quiet(status); // nothing can be reported any more
    // Waits up to 5000 ms; any failure stays in the quiet wrapper and is dropped.
    provider->shutdown(&quiet, 5000, fb_shutrsn_app_stopped);
    status->dispose();
    provider->release();
    return true;
}

IMaster* firebirdMaster() {
    {
        const std::lock_guard<std::mutex> lock(loading);
        // The lock is released before loading because loadClientLibrary() takes the same
        // non-recursive mutex.
        if (loadedMaster)
            return loadedMaster;
    }
    return loadClientLibrary(clientLibraryPath());
}

IUtil* firebirdUtil() {
    return firebirdMaster()->getUtilInterface();
}

DbError statusError(const intptr_t* vector, const QString& text) {
    std::vector<long> codes;
    QString sqlState;
    // A null vector yields no codes.
    for (const intptr_t* at = vector; at && *at != isc_arg_end;) {
        const intptr_t kind = at[0];
        if (kind == isc_arg_gds)
            codes.push_back(long(at[1]));
        else if (kind == isc_arg_sql_state && at[1])
            sqlState = QString::fromLatin1(reinterpret_cast<const char*>(at[1]));
        // A cstring argument takes three slots (kind, length, pointer) and every other kind takes
        // two. For example, {gds, c, end} gives codes [c].
        at += kind == isc_arg_cstring ? 3 : 2;
    }
    if (sqlState.isEmpty() && !codes.empty() && loadedSqlState) {
        // Five characters plus a terminator; strnlen bounds the read in case none was written.
        char state[6] = {};
        loadedSqlState(state, vector);
        sqlState = QString::fromLatin1(state, qsizetype(strnlen(state, 5)));
    }
    return DbError(text, std::move(codes), sqlState);
}

Status::Status(const TextCodec& codec)
    : BaseStatusWrapper(firebirdMaster()->getStatus()), codec_(codec) {}

Status::~Status() {
    // The wrapped status came from the master in the constructor and is disposed with this
    // wrapper.
    status->dispose();
}

void Status::raise() {
    std::vector<char> buffer(4096);
    firebirdUtil()->formatStatus(buffer.data(), unsigned(buffer.size()), this);
    const QString text =
        codec_.decode(buffer.data(), qsizetype(strnlen(buffer.data(), buffer.size())));
    // The errors are read before clearException(), which empties the vector.
    DbError error = statusError(getErrors(), text);
    clearException();
    throw error;
}

} // namespace qm::db
