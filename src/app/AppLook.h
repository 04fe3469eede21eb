#pragma once

class QApplication;

// Application-wide look: resources, Chinese fonts, translated standard
// buttons, style. Called by the program and by the tests.
namespace AppLook {

void apply(QApplication& app);

} // namespace AppLook
