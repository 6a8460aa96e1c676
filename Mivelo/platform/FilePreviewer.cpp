/*
 * Defines the virtual destructor out of line; previewing itself stays abstract.
 */
#include "platform/FilePreviewer.h"

FilePreviewer::~FilePreviewer() = default;
