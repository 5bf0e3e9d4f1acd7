/*
 * Hands the module handle to one registration function per kind of resource, declared here because
 * the header offers only the combined call.
 */
#include "app/res/Resource.h"

void RegisterDialogResources(HINSTANCE hInstance);
void RegisterMenuResources(HINSTANCE hInstance);
void RegisterStringResources(HINSTANCE hInstance);
void RegisterBitmapResources(HINSTANCE hInstance);

void RegisterApplicationResources(HINSTANCE hInstance) {
    RegisterDialogResources(hInstance);
    RegisterMenuResources(hInstance);
    RegisterStringResources(hInstance);
    RegisterBitmapResources(hInstance);
}
