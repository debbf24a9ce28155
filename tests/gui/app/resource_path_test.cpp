// Finding the resource files from a build tree, an installed tree and a relocated copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "gui/app/resource_path.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::testing {
namespace {

using app::resource_path;

class ResourcePath : public ::testing::Test {
  protected:
    // Makes the file (and its folders) under the temporary root; returns its full path.
    QString make_file(const QString& relative) {
        const QString path = root.file_path(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QDir::cleanPath(path);
    }
    QString dir(const QString& relative) {
        const QString path = root.file_path(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    nivaro::testing::TempDir root;
};

TEST_F(ResourcePath, BuildTreeFolderBesideTheProgramComesFirst) {
    const QString beside = make_file("build/src/share/nivaro/logo.ico");
    make_file("build/share/nivaro/logo.ico");
    make_file("work/logo.ico");
    EXPECT_EQ(resource_path("logo.ico", dir("build/src"), dir("work")), beside);
}

TEST_F(ResourcePath, InstalledTreeUnderAnyPrefixIsFoundFromTheProgramFolder) {
    // /usr/bin + /usr/share/nivaro, unpacked somewhere else: the working folder's copy is
    // not taken while the installed one exists.
    const QString installed = make_file("unpacked/usr/share/nivaro/Velmoralogo_h70.png");
    make_file("work/Velmoralogo_h70.png");
    EXPECT_EQ(resource_path("Velmoralogo_h70.png", dir("unpacked/usr/bin"), dir("work")),
              installed);
}

TEST_F(ResourcePath, WorkingFolderIsTheLastPlaceAndOnlyFilesCount) {
    dir("prefix/share/nivaro/logo.ico");  // a folder of that name is no icon
    const QString in_work = make_file("work/logo.ico");
    EXPECT_EQ(resource_path("logo.ico", dir("prefix/bin"), dir("work")), in_work);
    EXPECT_EQ(resource_path("logo.ico", QString(), dir("work")), in_work);
}

TEST_F(ResourcePath, MissingEverywhereGivesThePathInTheWorkingFolder) {
    make_file("prefix/share/nivaro/logo.ico");
    EXPECT_EQ(resource_path("Velmoralogo_h70.png", dir("prefix/bin"), dir("work")),
              QDir(root.file_path("work")).filePath("Velmoralogo_h70.png"));
}

}  // namespace
}  // namespace nivaro::testing
