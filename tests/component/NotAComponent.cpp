// A shared library without the component entry points.
extern "C" int NotAComponentAnswer() { return 42; }
