// What the tests' sources include besides the headers of the layer they test (see ModelSideHeaders.h for what may
// go here). Qt Test stays out: its headers read the test folder's own QT_TESTCASE_BUILDDIR, so a header precompiled
// with one folder's would not fit another's.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
