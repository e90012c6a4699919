#pragma once
// Excel 97-2003 workbook writer: BIFF8 records inside an OLE2 compound document. Only what the
// exports need: one or more worksheets of text and number cells, no formatting.
#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

class TXlsSheet
{
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767;

    explicit TXlsSheet(const QString &name) : m_name(name) {}

    const QString &Name() const { return m_name; }

    // Each setter replaces what the cell held. An empty text erases the cell. Cells outside the
    // sheet's grid are refused (false).
    bool SetText(int row, int column, const QString &text);
    bool SetAnsiText(int row, int column, const QByteArray &gbk); // 8-bit program text
    bool SetInt(int row, int column, qint32 value);
    bool SetDouble(int row, int column, double value);
    void Erase(int row, int column);

    using TValue = std::variant<QString, qint32, double>;
    const std::map<std::pair<int, int>, TValue> &Cells() const { return m_cells; }

private:
    static bool InGrid(int row, int column);

    QString m_name;
    std::map<std::pair<int, int>, TValue> m_cells; // (row, column) in row-major order
};

class TXlsWorkbook
{
public:
    // A sheet count of 0 or 1 gives the single sheet "Sheet1"; further sheets are "Sheet2"...
    explicit TXlsWorkbook(int sheetCount = 1);

    int SheetCount() const { return int(m_sheets.size()); }
    TXlsSheet *Sheet(int index); // nullptr when out of range
    TXlsSheet &AddSheet();       // "Sheet" + its number

    QByteArray ToBytes() const; // the complete compound file
    bool Save(const QString &path) const;

private:
    QByteArray WorkbookStream() const;

    std::vector<std::unique_ptr<TXlsSheet>> m_sheets;
};

// Wraps a byte stream named "Workbook" into a version-3 compound file (512-byte sectors).
QByteArray BuildCompoundFile(const QByteArray &workbookStream);
