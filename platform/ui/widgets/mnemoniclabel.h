#pragma once
// A label whose mnemonic does not live in its text: Alt with the mnemonic
// key gives the focus to the label's buddy, as a "&" in a label's text does,
// while the text stays exactly what the program sets (a caption rewritten
// at run time, "3 of 120 items are selected"). The key's letter in the text
// is underlined as a mnemonic is: the first one that begins a word, else the
// first one, regardless of case; a text without it shows no underline, and
// the key still works.
#include <QLabel>
#include <QString>

class QShortcut;

class TMnemonicLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString mnemonic READ mnemonic WRITE setMnemonic)
public:
    explicit TMnemonicLabel(QWidget *parent = nullptr);

    // The mnemonic key: one letter or digit ("A"); empty for none.
    QString mnemonic() const { return m_key; }
    void setMnemonic(const QString &key);

    // Where the text shows the mnemonic (-1: nowhere).
    int mnemonicPosition() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    QShortcut *m_shortcut = nullptr;
};
