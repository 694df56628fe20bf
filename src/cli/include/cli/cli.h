// corvane-cli: the command line for batch work. Its options and its JSON
// output are a public interface that users' scripts rely on: extend them,
// never change their shape.
#pragma once

#include <QStringList>

class QIODevice;

namespace cli {

// Runs the command line `arguments` (without the program name). Results go to
// `out`, messages to `err`. Returns the exit status: 0 when every file was
// read, 1 when any file failed, 2 for a usage error.
int run(const QStringList& arguments, QIODevice& out, QIODevice& err);

} // namespace cli
