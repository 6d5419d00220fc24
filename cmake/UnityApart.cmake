# Units compiled alone, outside their target's unity batches (cmake/VdProject.cmake, vd_unity_apart).
# Either the unit is a test whose fixture lives in an anonymous namespace while its tests do not, or
# a type of the unit holds one from an anonymous namespace: gcc warns of that (-Wsubobject-linkage) in
# every file but the one it compiles, so inside a batch. Or the unit defines a file-local name (in the
# comment) that every other unit of its small target defines too, so no batch could hold two of them;
# units that share a name with a few others of their target are listed in cmake/UnityClashes.cmake
# instead and still compile in batches. Remove a line when its reason is gone.

vd_unity_apart(tests_client_app
    tests/Client/app/NamesFollowTheEnumerationTest.cpp # fixture NamesFollowTheEnumerationTest (anonymous namespace)
)
vd_unity_apart(tests_client_app
    tests/Client/app/WindowDetailsTest.cpp # fixture WindowDetailsTest (anonymous namespace)
)
vd_unity_apart(tests_client_app
    tests/Client/app/ReopenAfterRefreshTest.cpp # Name
)
vd_unity_apart(tests_client_model
    tests/Client/model/ToolsCategoriesFavoritesTest.cpp # fixture ToolsCategoriesFavorites (anonymous namespace)
)
vd_unity_apart(tests_client_reference
    tests/Client/reference/designation/DesignationPicturesTest.cpp # fixture ValueCells (anonymous namespace)
)
vd_unity_apart(tests_client_ui
    tests/Client/ui/WizardTest.cpp # btNext
)
vd_unity_apart(test_nuvrelclient_ui
    tests/nuvrelclient/ui/MainFormTest.cpp # fixture MainFormNavigationTest (anonymous namespace)
)
vd_unity_apart(test_osys_ocl
    tests/platform/objectsystem/ocl/DerivationTest.cpp # Error
)
vd_unity_apart(vd_testsupport_catalogue
    testsupport/catalogue/LargeCatalogue.cpp # Table
)
