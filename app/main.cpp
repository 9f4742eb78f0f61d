#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstring>

#include "app/sensor_tool_app.h"
#include "sensortool_version.h"

namespace {

void SetIdentity() {
  QCoreApplication::setApplicationName(QStringLiteral("sensortool"));
  QCoreApplication::setApplicationVersion(QStringLiteral(SENSORTOOL_VERSION));
}

// Only --help and --version: the window takes no other options. Qt's own
// (-platform, -style, ...) are taken out by QApplication.
void SetUpParser(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Desktop tool for a fluorescent dissolved-oxygen sensor on a MODBUS-RTU line: open a\n"
      "serial port (COM1..COM15), find the sensor, watch its values live and change its\n"
      "settings and calibrations. Qt's own options such as -platform offscreen also apply."));
  parser.addHelpOption();
  parser.addVersionOption();
}

bool AsksForTextOnly(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i)
    for (const char* option : {"--help", "-h", "-?", "--help-all", "--version", "-v"})
      if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

// Answers --help and --version without a display (over SSH, in a package
// check): a QApplication would abort looking for one first.
void AnswerWithoutDisplay(int argc, char* argv[]) {
  QCoreApplication core(argc, argv);
  SetIdentity();
  QCommandLineParser parser;
  SetUpParser(parser);
  // Qt's own window options are not known here; they do not stop the answer.
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) parser.showHelp();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (AsksForTextOnly(argc, argv)) AnswerWithoutDisplay(argc, argv);

  QApplication app(argc, argv);
  SetIdentity();
  QCommandLineParser parser;
  SetUpParser(parser);
  parser.process(app);

  CSensorToolApp sensorTool(app);
  return sensorTool.Run();
}
