// The Qt Widgets headers most sources of the GUI kit, the windows and the app include, precompiled after the model
// side's (see ModelSideHeaders.h for what may go here).
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
