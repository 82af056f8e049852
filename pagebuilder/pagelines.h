#pragma once
// The entry page the Page Builder writes: its lines from the page's fields.
//
// Every text taken from a field or a setting is escaped for the place it
// goes: HTML text and attribute values through htmlEscape, the home-page
// address inside the forwarding script through jsStringEscape. The file is
// UTF-8 with a byte-order mark, every line followed by CR LF.
#include <QString>
#include <QStringList>
#include <array>

struct PageFields {
    QString title;        // T
    QString description;  // D
    QString homePage;     // U, the address the page links (and forwards) to
    QString image;        // I, the title image's name; none when empty
    std::array<QString, 16> keywords; // K1 .. K16
    bool forward = false; // the forwarding script and its link block
};

// K1, then ", " and each of K2 .. K16 (fifteen separators, also around
// empty keywords).
QString pageKeywordList(const PageFields &fields);

// T, a blank, D, then a blank and each of K1 .. K16 (seventeen blanks).
QString pageKeywordText(const PageFields &fields);

// The page's lines, in the order written: 43 without image and forwarding,
// 51 with forwarding, one more with an image. `makerHomePage` is the address
// of the footer's link.
QStringList pageLines(const PageFields &fields, const QString &makerHomePage);
