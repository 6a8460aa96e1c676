/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "app/add_sheet/FolderChooser.h"

FolderChooser::~FolderChooser() = default;
