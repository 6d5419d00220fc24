-- The seed catalogue without the gaps it has: every sortament gets its document, its first typo-size
-- (made with the sortament, without a designation) the designation "0", and every sortament-material
-- pair its technical conditions, so that no step of the integrity check finds anything.
UPDATE SORTAMENT SET GOST_SORT = (SELECT BOLD_ID FROM GOST_PROXY WHERE NAME = 'ГОСТ 2590-2006' AND BOLD_TYPE = 21)
    WHERE GOST_SORT = -1 OR GOST_SORT IS NULL;
UPDATE SORTAMENTMATERIAL SET GOST_TU = (SELECT BOLD_ID FROM GOST_PROXY WHERE NAME = 'ОСТ 1 90173-75' AND BOLD_TYPE = 22)
    WHERE GOST_TU = -1 OR GOST_TU IS NULL;
UPDATE TYPOSIZEVALUE SET ITEMVALUE = '0', ITEMKEY = '00000000' WHERE ITEMVALUE IS NULL OR ITEMVALUE = '';
