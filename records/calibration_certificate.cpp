/*
 * Builds a calibration certificate for one CalibrationRecord as HTML: a table of record fields,
 * then a table of before and after snapshot values. WriteCalibrationCertificate lays that HTML out
 * with QTextDocument and prints it to an A4 PDF. WriteCalibrationsCsv writes a list of records as
 * CSV. Both writers report failure through the error out-parameter and a false return.
 */
#include "records/calibration_certificate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include "protocol/display_rules.h"
#include "records/record_format.h"
#include "sensortool_version.h"

namespace records {
namespace {

// The certificate speaks the reader's language, like the window it comes from.
struct CertificateText {
  // Gives the helper a static tr() with records::CalibrationCertificate as its translation
  // context, so certificate strings are looked up under that name.
  Q_DECLARE_TR_FUNCTIONS(records::CalibrationCertificate)
};

// The snapshots keep the registers' values; shown through the rule the live
// windows use, so the certificate states the digits the operator saw.
QString Value(double v, float (*shown)(float) = protocol::CutTo2Decimals) {
  // An empty result from ShownNumberText becomes an em dash, which the footer explains as a value
  // the sensor did not send. Values are cut to two decimals unless another rule is passed.
  const QString text = ShownNumberText(v, shown);
  return text.isEmpty() ? QStringLiteral("—") : text;
}

QString Row(const QString& label, const QString& before, const QString& after) {
  // Every cell is HTML-escaped, so a '<' or '&' in an operator name or label prints as text
  // instead of being read as markup.
  return QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td></tr>")
      .arg(label.toHtmlEscaped(), before.toHtmlEscaped(), after.toHtmlEscaped());
}

QString Field(const QString& label, const QString& value) {
  return QStringLiteral("<tr><td width=\"30%\"><b>%1</b></td><td>%2</td></tr>")
      .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
}

QString DoLabel(const SensorSnapshot& s) {
  // The unit text comes from the snapshot's unit code.
  return Value(s.doValue, protocol::DoValueShown) + QLatin1Char(' ') + QString::fromUtf8(protocol::UnitText(static_cast<std::uint16_t>(s.unit)));
}

}  // namespace

QString CalibrationCertificateHtml(const CalibrationRecord& c) {
  const SensorSnapshot& b = c.before;
  const SensorSnapshot& a = c.after;
  QString html = QStringLiteral("<html><body><h2 align=\"center\">%1</h2><p align=\"center\">%2</p>")
                     .arg(CertificateText::tr("溶解氧传感器标定证书").toHtmlEscaped(),
                          CertificateText::tr("Tarn 一体化荧光法溶解氧仪").toHtmlEscaped());
  html += QStringLiteral("<table width=\"100%\" cellpadding=\"4\" border=\"1\" cellspacing=\"0\">");
  html += Field(CertificateText::tr("传感器序列号"), SerialText(c.serial));
  html += Field(CertificateText::tr("设备地址"), QString::number(c.address));
  html += Field(CertificateText::tr("标定类型"), CalibrationKindLabel(c.kind));
  // The time is shown in local time, with the zone abbreviation added by the "t" pattern.
  html += Field(CertificateText::tr("标定时间"), c.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")));
  html += Field(CertificateText::tr("操作员"), c.operatorName);
  html += Field(CertificateText::tr("命令时稳定性"), StabilityLabel(c.stabilityText));
  html += QStringLiteral(
              "</table><h3>%1</h3>"
              "<table width=\"100%\" cellpadding=\"4\" border=\"1\" cellspacing=\"0\">"
              "<tr><th align=\"left\">%2</th><th align=\"right\">%3</th><th align=\"right\">%4</th></tr>")
              .arg(CertificateText::tr("标定前后").toHtmlEscaped(), CertificateText::tr("项目").toHtmlEscaped(),
                   CertificateText::tr("标定前").toHtmlEscaped(), CertificateText::tr("标定后").toHtmlEscaped());
  html += Row(CertificateText::tr("溶解氧"), DoLabel(b), DoLabel(a));
  html += Row(CertificateText::tr("温度 (℃)"), Value(b.temperature), Value(a.temperature));
  html += Row(CertificateText::tr("大气压强 (kPa)"), Value(b.pressure), Value(a.pressure));
  html += Row(CertificateText::tr("零点标定"), Value(b.zeroCal), Value(a.zeroCal));
  // Air calibration is the one row cut to three decimals instead of two.
  html += Row(CertificateText::tr("空气标定"), Value(b.airCal, protocol::CutTo3Decimals),
              Value(a.airCal, protocol::CutTo3Decimals));
  html += QStringLiteral("</table>");
  // Leaves blank lines for a signature and a date written by hand on the printout.
  html += QStringLiteral("<p><br/><br/>%1</p>").arg(CertificateText::tr("签字：______________________　　日期：______________").toHtmlEscaped());
  html += QStringLiteral("<p><small>%1</small></p>")
              .arg(CertificateText::tr("由 SensorTool %1 根据记录数据库生成。“—”表示传感器未送出该值。")
                       .arg(QStringLiteral(SENSORTOOL_VERSION))
                       .toHtmlEscaped());
  html += QStringLiteral("</body></html>");
  return html;
}

bool WriteCalibrationCertificate(const CalibrationRecord& c, const QString& path, QString* error) {
  // QPdfWriter reports nothing when it cannot write: check the place first.
  QFile probe(path);
  // Opening for writing creates or truncates the file. An existing file at this path is emptied
  // even if the PDF then fails.
  if (!probe.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("无法写入 %1：%2").arg(path, probe.errorString());
    return false;
  }
  probe.close();
  {
    // The block ends the writer before the size check below reads the file.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle(CertificateText::tr("溶解氧传感器标定证书") + QLatin1Char(' ') + SerialText(c.serial));
    writer.setCreator(QStringLiteral("SensorTool %1").arg(QStringLiteral(SENSORTOOL_VERSION)));
    QTextDocument document;
    QFont font;
    // Lists CJK-capable families so the Chinese labels have glyphs in the PDF.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSize(11);
    document.setDefaultFont(font);
    document.setHtml(CalibrationCertificateHtml(c));
    document.print(&writer);
  }
  // A zero size means only the empty probe file remains and no PDF content was written.
  if (QFileInfo(path).size() == 0) {
    *error = QStringLiteral("无法生成 PDF：%1").arg(path);
    return false;
  }
  return true;
}

bool WriteCalibrationsCsv(const QList<CalibrationRecord>& calibrations, const QString& path, QString* error) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
  // export leaves any earlier file intact.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
    return false;
  }
  // Starts with a U+FEFF byte-order mark and ends every line with CRLF. Rows use the
  // RowFor::Machines form of each record.
  QString text = QString(QChar(0xFEFF)) + CsvLine(CalibrationColumns()) + QStringLiteral("\r\n");
  for (const CalibrationRecord& c : calibrations) text += CsvLine(CalibrationRow(c, RowFor::Machines)) + QStringLiteral("\r\n");
  file.write(text.toUtf8());
  if (!file.commit()) {
    *error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
    return false;
  }
  return true;
}

}  // namespace records
