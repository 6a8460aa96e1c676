/*
 * Defines the interface's constructor and destructor; revealing and opening stay abstract.
 */
#include "platform/FileManager.h"

FileManager::FileManager(QObject *parent)
    : QObject(parent)
{
}

FileManager::~FileManager() = default;
