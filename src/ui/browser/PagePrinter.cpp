/*
 * Runs print and PDF jobs on the current pane. Each kind goes the same way: check that the engine
 * has started, ask the user, set a flag, and hand the work to the pane, whose finishing signal
 * clears the flag and reports the outcome. The flags are separate, so a print job does not hold up
 * a PDF. The QPrinter is made at the first print and kept for later ones.
 */
#include "PagePrinter.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <stdexcept>

#include "BrowserPane.h"
#include "EngineModule.h"
#include "Errors.h"
#include "FailureReport.h"

namespace morvex {

namespace {

QString ChooseFileWithDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, PagePrinter::tr("PDF として保存"), suggested,
                                        PagePrinter::tr("PDF ファイル (*.pdf)"));
}

// Printing comes with the engine's module, loaded by the time anything can
// be printed (the engine has started).
const PrintFunctions& Printing() {
    return LoadPrintFunctions(EngineModulePath());
}

bool RunPrintDialog(QWidget* parent, QPrinter& printer) {
    return Printing().runPrintDialog(parent, printer);
}

// The deleter printer_ holds until a printer exists; the engine module's own replaces it.
void NoPrinter(QPrinter*) {}

// A title as a file name: no folder separators, no control characters.
QString FileNameFrom(QString title) {
    for (QChar& c : title) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
    }
    title = title.trimmed();
    // An empty title gives "page.pdf" and ".x" gives "page.x.pdf", so the file is not a hidden
    // one.
    if (title.isEmpty() || title.startsWith(u'.')) title.prepend(QStringLiteral("page"));
    return title.left(120) + QStringLiteral(".pdf");
}

}  // namespace

PagePrinter::PagePrinter(BrowserPane* pane, QWidget* dialogParent)
    : QObject(dialogParent),
      pane_(pane),
      dialogParent_(dialogParent),
      printer_(nullptr, NoPrinter),
      chooseFile_(ChooseFileWithDialog),
      printDialog_(RunPrintDialog) {
    // Set back to null, or setPane would find the pane unchanged and return without connecting.
    pane_ = nullptr;
    setPane(pane);
}

void PagePrinter::setPane(BrowserPane* pane) {
    if (pane_ == pane) return;
    // A job under way on the pane left reports there still.
    if (pane_ && !printing_ && !saving_) pane_->disconnect(this);
    pane_ = pane;
    // A pane left during a job keeps its connections; Qt::UniqueConnection stops them from
    // doubling when it comes back, which would call each slot twice.
    connect(pane_, &BrowserPane::PrintRequested, this, &PagePrinter::print, Qt::UniqueConnection);
    connect(pane_, &BrowserPane::PrintFinished, this, &PagePrinter::printFinished, Qt::UniqueConnection);
    connect(pane_, &BrowserPane::PdfSaved, this, &PagePrinter::pdfSaved, Qt::UniqueConnection);
}

PagePrinter::~PagePrinter() = default;

QString PagePrinter::suggestedPdfPath() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(FileNameFrom(pane_->Title()));
}

void PagePrinter::print() {
    if (printing_ || !pane_->engineStarted()) return;
    QPagedPaintDevice* device = nullptr;
    try {
        const PrintFunctions& printing = Printing();
        // Pointer and deleter are assigned together, so the printer is freed by the module that
        // made it.
        if (!printer_) printer_ = {printing.createPrinter(), printing.deletePrinter};
        device = printing.paintDevice(printer_.get());
    } catch (const std::exception& error) {
        ReportFailure(error);
        return;
    }
    if (!printDialog_(dialogParent_, *printer_)) return;
    // Set after the dialog is accepted, so cancelling leaves nothing to undo, and before Print, as
    // printFinished ignores a signal that finds no job.
    printing_ = true;
    emit status(tr("印刷しています..."));
    pane_->Print(printer_.get(), device);
}

void PagePrinter::printFinished(bool success) {
    if (!printing_) return;
    printing_ = false;
    emit status(success ? tr("印刷しました") : tr("印刷できませんでした"));
}

void PagePrinter::saveAsPdf() {
    if (saving_ || !pane_->engineStarted()) return;
    // Saved under the name chosen, as chosen: the dialog has asked about
    // replacing that file, not about another one.
    const QString path = chooseFile_(dialogParent_, suggestedPdfPath());
    if (path.isEmpty()) return;
    saving_ = true;
    emit status(tr("PDF を保存しています: %1").arg(path));
    pane_->SaveAsPdf(path);
}

void PagePrinter::pdfSaved(const QString& path, bool success) {
    if (!saving_) return;
    saving_ = false;
    if (success) {
        emit status(tr("PDF を保存しました: %1").arg(path));
        return;
    }
    // Clears the "saving" message, which would otherwise stay in the status bar beside the failure
    // report.
    emit status(QString());
    ReportFailure(EMorvexError(tr("PDF を保存できません: %1").arg(path).toStdString()));
}

}  // namespace morvex
