// A file or folder made unchangeable for a test: chmod for a normal user; root ignores modes,
// so the immutable attribute stands in for it there.
#pragma once

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace nivaro::test {

class Locked {
  public:
    explicit Locked(const QString& path) : path_(path), root_(::geteuid() == 0) {
        locked_ = root_ ? QProcess::execute("chattr", {"+i", path}) == 0
                        : QFile::setPermissions(path, QFileInfo(path).isDir()
                                                          ? QFile::ReadOwner | QFile::ExeOwner
                                                          : QFile::ReadOwner);
    }
    ~Locked() {
        if (!locked_) return;
        if (root_)
            QProcess::execute("chattr", {"-i", path_});
        else
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool locked() const { return locked_; }

  private:
    QString path_;
    bool root_;
    bool locked_ = false;
};

}  // namespace nivaro::test
