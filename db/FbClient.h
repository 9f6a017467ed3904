#pragma once

#include "DbError.h"
#include "FbRef.h"
#include "TextCodec.h"

#include <firebird/Interface.h>

#include <chrono>

namespace qm::db {

// The Firebird client library, loaded when it is first needed rather than by the system's
// loader, so that a workstation without it gets the program's own message: $QUELMORA_FBCLIENT
// when set, else libfbclient.so.2 from the system's library path.
QString clientLibraryPath();

// Loads the client library at path (once; later calls find it loaded) and gives its master
// interface. Throws DbError naming the library when it cannot be loaded or is not a Firebird 3
// client.
Firebird::IMaster* loadClientLibrary(const QString& path);

// Ends what the process has of the client library, before the process exits: first the calls
// left to their threads after their deadline, waited for at most `leftCalls`; then the library's
// own threads (its shutdown). False when a left call still runs: the library is then left as it
// is, and the caller must end the process without running the static destructors, which a thread
// still inside the library could meet.
bool endClientLibrary(std::chrono::milliseconds leftCalls);

// The master and utility interfaces of the client library at clientLibraryPath().
Firebird::IMaster* firebirdMaster();
Firebird::IUtil* firebirdUtil();

// A status of the client library that throws DbError, with the error's codes, SQLSTATE and text
// in the given code page, as soon as a call reports an error. Pass its address to the calls.
class Status : public Firebird::BaseStatusWrapper<Status> {
public:
    explicit Status(const TextCodec& codec);
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    static void checkException(Status* status) {
        if (status->dirty && (status->getState() & Firebird::IStatus::STATE_ERRORS))
            status->raise();
    }

private:
    [[noreturn]] void raise();
    const TextCodec& codec_;
};

// What one call into the client owns: the code page its errors are read in, and its status. A
// call runs on the call thread and, when it is given up at its deadline, may end long after its
// caller has gone: it keeps these, and whatever else it reads or writes, in shared state of its
// own, never in its caller's frame nor in the connection's current handles.
struct CallData {
    explicit CallData(const TextCodec& c) : codec(c), st(codec) {}
    TextCodec codec;
    Status st;
};

// The error a status vector of the client describes, with its codes and SQLSTATE; the text is
// the client's own, decoded from the given code page.
DbError statusError(const intptr_t* vector, const QString& text);

// Ends the object with its closing call where nothing can be reported any more (closing, or
// cleaning up after an earlier failure): when the call fails the object is only released.
template <class T, class Call> void endQuietly(Ref<T>& ref, Call&& closingCall) {
    try {
        end(ref, std::forward<Call>(closingCall));
    } catch (const DbError&) {
        ref.reset();
    }
}

} // namespace qm::db
