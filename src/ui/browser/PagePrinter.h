#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace morvex {

class BrowserPane;

// Printing the page shown: Ctrl+P (and a page's window.print()) open the
// print dialog and print on the printer chosen; "PDF として保存…" asks for a
// file and saves the page there as PDF. One job at a time.
class PagePrinter : public QObject {
    Q_OBJECT
public:
    PagePrinter(BrowserPane* pane, QWidget* dialogParent);
    ~PagePrinter() override;

    void print();
    // The pane printed from now on (the current tab's).
    void setPane(BrowserPane* pane);
    void saveAsPdf();

    // Asks for the PDF file, starting from a suggested path; an empty answer
    // saves nothing. The default is the desktop's file dialog.
    using FileChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Runs the print dialog on a printer; false when it was cancelled. The
    // default is the engine module's (the program has no printing of its own).
    using PrintDialog = std::function<bool(QWidget* parent, QPrinter& printer)>;
    void setPrintDialog(PrintDialog dialog) { printDialog_ = std::move(dialog); }

    // Where a new PDF would go: the documents folder and the page's title.
    QString suggestedPdfPath() const;

signals:
    // What happened, for the status bar.
    void status(const QString& text);

private:
    void printFinished(bool success);
    void pdfSaved(const QString& path, bool success);

    BrowserPane* pane_;
    QWidget* dialogParent_;
    // Made by the engine's module at the first print, freed by it.
    std::unique_ptr<QPrinter, void (*)(QPrinter*)> printer_;
    bool printing_ = false;
    bool saving_ = false;
    FileChooser chooseFile_;
    PrintDialog printDialog_;
};

}  // namespace morvex
