// How long the program takes from its start to its first question on a database with a directory
// of 50,000 workers, against a bare client process that attaches and fetches the same workers'
// rows, in turns. The program runs unattended and offscreen, as the package test runs it: it
// prints every dialog on stderr, and the round ends when its first question appears there; the
// program is then ended with a termination signal. A second timing has the program answer "TAK"
// to that question (QUELMORA_UNATTENDED_TAK) and ends when the question after the directory's
// load appears.
// Run on demand: build/bench/bench_start [rounds] [program]
// (program: the Vantorix to time, by default the one of this build)
#include "BareAttachment.h"
#include "BenchSupport.h"
#include "db/Catalogue.h"
#include "db/DeploymentSettings.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

using qm::bench::Clock;
using qm::bench::median;
using qm::bench::require;
using qm::bench::seconds;

namespace {

constexpr int kWorkers = 50'000;

const char* const kInsertWorkers = R"(SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE I INTEGER = 0;
BEGIN
    WHILE (I < 50000) DO
    BEGIN
        INSERT INTO WORKERS (REFERENCE_NUMBER, NAME, SURNAME, ADDRESS, POSTCODE, STREET,
                             INSTITUTION)
        VALUES (100000 + :I, 'Imię ' || :I, 'Nazwisko ' || :I, 'Miejscowość ' || :I,
                LPAD(MOD(:I, 100), 2, '0') || '-' || LPAD(MOD(:I, 1000), 3, '0'),
                'ul. Fabryczna ' || :I, 'Zakład ' || MOD(:I, 12));
        I = I + 1;
    END
END^
SET TERM ; ^)";

const QString kFirstQuestion = QStringLiteral("pytanie: Brak danych pracowników");
// The question after the directory's load, when the first question is answered "TAK".
const QString kAfterLoad = QStringLiteral("pytanie: Czy zaimportować plik CSV");

// The bare side, in a process of its own: attach, fetch every worker's row, detach.
int bareClient(const char* databasePath) {
    const qm::bench::Clock::time_point start = Clock::now();
    qm::bench::BareFetch bare(
        qm::test::TestDatabase::settingsFor(QString::fromLocal8Bit(databasePath)),
        qm::db::Catalogue::defOf(&qm::db::Catalogue::ibcspGetWorkersData).sql);
    const int rows = bare.fetchAll();
    std::printf("%d %.6f\n", rows, seconds(start));
    return rows == kWorkers ? 0 : 1;
}

// Seconds from the start of the bare client's process to its end.
double timeBareClient(const QString& databasePath) {
    QProcess bare;
    QElapsedTimer timer;
    timer.start();
    bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare"), databasePath});
    require(bare.waitForFinished(60000), "the bare client ends");
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    require(bare.exitCode() == 0, "the bare client fetches every worker");
    return elapsed;
}

// Seconds from the start of the program to the question on stderr.
double timeProgram(const QString& program, const QProcessEnvironment& env,
                   const QString& question) {
    QProcess vantorix;
    vantorix.setProcessEnvironment(env);
    QString told;
    QElapsedTimer timer;
    timer.start();
    vantorix.start(program, {});
    require(vantorix.waitForStarted(10000), "the program starts");
    while (!told.contains(question) && vantorix.state() == QProcess::Running &&
           timer.elapsed() < 60000) {
        vantorix.waitForReadyRead(5);
        told += QString::fromLocal8Bit(vantorix.readAllStandardError());
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    if (!told.contains(question))
        std::fprintf(stderr, "%s\n", told.toLocal8Bit().constData());
    require(told.contains(question), "the program asks the question");
    require(!told.contains(QStringLiteral("informacja:")) &&
                !told.contains(QStringLiteral("błąd:")),
            "the program starts without a notice");
    ::kill(pid_t(vantorix.processId()), SIGTERM);
    require(vantorix.waitForFinished(20000), "the program ends on a termination signal");
    return elapsed;
}

int run(int rounds, const QString& program) {
    require(QFileInfo(program).isExecutable(), "the program to time exists");
    qm::test::TestDatabase db(QStringLiteral("bench-start"), false);
    auto start = Clock::now();
    db.sql(QString::fromUtf8(kInsertWorkers));
    std::printf("arranging %d workers (one EXECUTE BLOCK through isql): %.2f s\n", kWorkers,
                seconds(start));

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("quelmora.ini"));
    {
        QFile file(ini);
        require(file.open(QIODevice::WriteOnly), "the deployment settings are written");
        file.write(QStringLiteral("[database]\nserver=127.0.0.1\nport=3050\npath=%1\n"
                                  "user=QUELMORA\npassword=%2\ncharset=WIN1250\n")
                       .arg(db.path(), qm::db::encipherPassword(db.settings().password))
                       .toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUELMORA_UNATTENDED"), QStringLiteral("1"));
    env.insert(QStringLiteral("QUELMORA_DEPLOYMENT"), ini);
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));

    // The program answering "TAK" to the first question loads the directory and asks the next.
    QProcessEnvironment loading = env;
    loading.insert(QStringLiteral("QUELMORA_UNATTENDED_TAK"),
                   QStringLiteral("Brak danych pracowników"));

    // One of each to warm up, then the three in turns.
    timeBareClient(db.path());
    timeProgram(program, env, kFirstQuestion);
    timeProgram(program, loading, kAfterLoad);
    std::vector<double> bareTimes, programTimes, loadedTimes, ratios, loadedRatios;
    for (int r = 0; r < rounds; ++r) {
        bareTimes.push_back(timeBareClient(db.path()));
        programTimes.push_back(timeProgram(program, env, kFirstQuestion));
        loadedTimes.push_back(timeProgram(program, loading, kAfterLoad));
        ratios.push_back(programTimes.back() / bareTimes.back());
        loadedRatios.push_back(loadedTimes.back() / bareTimes.back());
    }
    std::printf("bare client process attaching and fetching GET_WORKERS_DATA (%d rows) x %d: "
                "median %.3f s, best %.3f s\n",
                kWorkers, rounds, median(bareTimes),
                *std::min_element(bareTimes.begin(), bareTimes.end()));
    std::printf("program start to its first question x %d: median %.3f s, best %.3f s\n", rounds,
                median(programTimes), *std::min_element(programTimes.begin(), programTimes.end()));
    std::printf("program start to the question after loading the directory (the first answered "
                "TAK) x %d: median %.3f s, best %.3f s\n",
                rounds, median(loadedTimes),
                *std::min_element(loadedTimes.begin(), loadedTimes.end()));
    std::printf("ratio to the first question / bare client, round by round: median %.2f, from "
                "%.2f to %.2f\n",
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("ratio with the directory loaded / bare client, round by round: median %.2f, from "
                "%.2f to %.2f\n",
                median(loadedRatios), *std::min_element(loadedRatios.begin(), loadedRatios.end()),
                *std::max_element(loadedRatios.begin(), loadedRatios.end()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) {
        try {
            return bareClient(argv[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_start --bare: %s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-start"));
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const QString program =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../Vantorix");
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: bench_start [rounds] [program]\n");
        return 2;
    }
    try {
        return run(rounds, program);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_start: %s\n", e.what());
    }
    return 1;
}
