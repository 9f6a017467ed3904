// Files written whole or not at all: a write that fails part-way, or cannot start, leaves the
// old file as it was and nothing beside it.
#include "printing/FileOutput.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm::printing;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

TEST(FileOutput, AFailedWriteLeavesNothingAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raport.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stary raport");
    }
    // The content fails half way.
    EXPECT_THROW(writeFileAtomically(path,
                                     [](QIODevice& file) {
                                         file.write("nowy, ale nie");
                                         throw qm::AppError(QStringLiteral("przerwane"));
                                     }),
                 qm::AppError);
    EXPECT_EQ(readAll(path), QByteArray("stary raport"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"raport.csv"});

    // The name is taken by a folder, or the folder does not exist: a Polish reason naming the
    // file, and nothing written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("zajete.csv")));
    struct Case {
        QString path;
        QString reason;
    };
    for (const Case& c : {Case{dir.filePath(QStringLiteral("zajete.csv")), "folder"},
                          Case{dir.filePath(QStringLiteral("brak/raport.csv")), "nie istnieje"}}) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            writeFileAtomically(c.path, [](QIODevice& file) { file.write("x"); });
            ADD_FAILURE() << "no error";
        } catch (const qm::AppError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Nie można zapisać pliku ")))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(c.path)))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(c.reason)) << e.text().toStdString();
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"raport.csv"});
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("zajete.csv"))).isEmpty());
}

} // namespace
