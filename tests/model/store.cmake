# The store stack, its context additions, the long-group undo manager and the services base.
ordalo_add_test(model_store_stack_test SOURCES QVCoreDataTest.cpp QVUndoManagerTest.cpp QVOrdaloUtilTest.cpp
    LIBS ordalo_model)
