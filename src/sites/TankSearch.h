#pragma once
// The tank search over the tree: every tank node depth-first (parents before children, children in
// order) with its tank name as stored, blanks included.
#include <QList>
#include <QString>
#include <QStringList>

class QStandardItem;

QList<QStandardItem *> TankNodesInTreeOrder(QStandardItem *root);
QStringList TankNamesInTreeOrder(QStandardItem *root);
// Names that contain text (exact, case-sensitive), in list order; none for an empty text.
QStringList NamesContaining(const QStringList &names, const QString &text);
// The first tank node whose stored name equals name exactly.
QStandardItem *FindTankByName(QStandardItem *root, const QString &name);
