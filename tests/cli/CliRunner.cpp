/*
 * Starts the command-line program as a child process, feeds it its input, waits for it to end and
 * collects the exit code and both output streams. The other functions work on that result: one
 * cuts text into lines, one cuts a line at its tabs, one joins a whole run into a single string. A
 * run that doesn't start or end in time keeps exit code -1 and has the reason in Err.
 */
#include "CliRunner.h"

#include "util/AppPaths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <sstream>

cRun RunCli(const std::string& home, const std::vector<std::string>& args,
            const cRunSetting& setting) {
    QStringList arguments;
    if (!home.empty()) {
        arguments << "--home" << QString::fromStdString(home);
    }
    for (const std::string& arg : args) {
        arguments << QString::fromStdString(arg);
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "UTC");
    if (!home.empty()) {
        // Plain concatenation, so home must end in a slash: "/tmp/h/" gives "/tmp/h/data".
        env.insert("XDG_DATA_HOME", QString::fromStdString(home + "data"));
    }
    // Applied after the defaults above, so a test can override or remove even TZ.
    for (const auto& [name, value] : setting.Env) {
        if (value) {
            env.insert(QString::fromStdString(name), QString::fromStdString(*value));
        } else {
            env.remove(QString::fromStdString(name));
        }
    }
    process.setProcessEnvironment(env);
    if (!home.empty()) {
        process.setWorkingDirectory(QString::fromStdString(home));
    }
    process.start(QString::fromStdString(ExecutableFolder() + "halvorn-zarvo-cli"), arguments);
    cRun run;
    if (!process.waitForStarted(10000)) {
        run.Err = "the program did not start";
        return run;
    }
    process.write(setting.Input.data(), static_cast<qint64>(setting.Input.size()));
    // Sends end of file once the input is written; a program reading to the end of its input would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(300000)) {
        run.Err = "the program did not end";
        process.kill();
        process.waitForFinished();
        return run;
    }
    // After a crash exitCode() means nothing, so -1 stands for it.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Empty fields are kept, so columns hold their positions: "a\t\tb" gives three fields, and an
// empty line gives one.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::string Describe(const cRun& run) {
    return "exit " + std::to_string(run.ExitCode) + "\nstdout:\n" + run.Out + "stderr:\n" + run.Err;
}
