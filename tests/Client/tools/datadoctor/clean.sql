-- The seed catalogue without the two gaps it has: every sortament gets its document and every
-- sortament-material pair its technical conditions, so that no step of the integrity check finds anything.
UPDATE SORTAMENT SET GOST_SORT = (SELECT BOLD_ID FROM GOST_SORT WHERE NAME = 'ГОСТ 2590-2006')
    WHERE GOST_SORT = -1 OR GOST_SORT IS NULL;
UPDATE SORTAMENTMATERIAL SET GOST_TU = (SELECT BOLD_ID FROM GOST_TU WHERE NAME = 'ОСТ 1 90173-75')
    WHERE GOST_TU = -1 OR GOST_TU IS NULL;
