#pragma once
// A tank's weight as its instrument reports it: decimal kg text. Every reader of a weight goes through
// this one parser, so a weight the tree draws is the weight the forecast, the plan and the cards count.
#include <QString>

struct TTankWeight
{
    QString Text;            // trimmed, as received
    bool HasReading = false; // the text is a decimal number
    double Kg = 0;

    // "35000", "1234.5", "-90000", " 12 " read; "", "欠费停机", "12kg", "1e3", "nan" do not.
    static TTankWeight Parse(const QString &text);
    // Whole kg toward zero, as the icon bands count it ("-12.5" -> -12), clamped to int; 0 without a
    // reading.
    int WholeKg() const;
    // Rounded to the kg, clamped to int; 0 without a reading.
    int RoundedKg() const;
};
