#pragma once
// What a list window shows and what its export wrote, as texts a test compares.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTreeWidget>

namespace velktest {

// One column of a list, top to bottom.
inline QStringList Column(const QTreeWidget *list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.append(list->topLevelItem(i)->text(column));
    return out;
}

// The file's cells as "row,column:text" through python3-xlrd (installed by scripts/setup); a reader that
// does not run or refuses the file leaves its reason in *error.
inline QStringList XlsCells(const QString &path, QString *error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELK_SOURCE_DIR "/tests/stats/xls_cells.py"), path});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("xlrd could not read %1: %2 %3")
                         .arg(path, p.errorString(), QString::fromUtf8(p.readAllStandardError()).trimmed());
        return {};
    }
    if (error)
        error->clear();
    const QJsonArray cells = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(u"cells").toArray();
    QStringList out;
    for (const QJsonValue &c : cells) {
        const QJsonArray a = c.toArray();
        out.append(QStringLiteral("%1,%2:%3").arg(a.at(0).toInt()).arg(a.at(1).toInt()).arg(a.at(3).toString()));
    }
    return out;
}

} // namespace velktest
