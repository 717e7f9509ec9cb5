/*
 * Pins down the growth, lookup and ownership rules of the string hash, hash map, pointer array and
 * pointer list. Each test builds its own container and releases it at the end, so nothing is
 * shared and the order of the tests does not matter. The exact capacities and hash values are part
 * of what is checked, so a change to a growth rule or to the hash shows up here even if lookups
 * still work.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "util/containers.h"

namespace {

char* heap_text(const std::string& text) {
    // strdup allocates with malloc, so the text can be released with free, by the test or by a
    // container told to do so.
    return strdup(text.c_str());
}

TEST(string_hash, known_values) {
    EXPECT_EQ(string_hash(""), 0u);
    EXPECT_EQ(string_hash("abc"), 0x16D02u);
    // A table size is a power of two, so size - 1 works as a bit mask: 0x16D02 ends in the hex
    // digit 2.
    EXPECT_EQ(string_hash("abc") & 15, 2u);       // bucket 2 of a 16-bucket map
    EXPECT_EQ(string_hash("\xe4"), 0xF1F0EF05u);  // high bytes are signed in the sum
}

TEST(hash_map, put_get_replace_and_doubling) {
    hash_map* map = hash_map_new_default(string_hash, same_text);
    ASSERT_EQ(map->capacity, 16);
    // Three quarters of the capacity: 16 gives 12, and 32 gives 24 after doubling.
    EXPECT_EQ(map->threshold, 12);
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(hash_map_put(map, heap_text("k" + std::to_string(i)), heap_text("v")), nullptr);
    EXPECT_EQ(map->capacity, 16);
    hash_map_put(map, heap_text("k11"), heap_text("v11"));  // the 12th entry doubles the table
    EXPECT_EQ(map->capacity, 32);
    EXPECT_EQ(map->threshold, 24);
    for (int i = 0; i < 12; i++)
        EXPECT_NE(hash_map_get(map, ("k" + std::to_string(i)).c_str()), nullptr);
    EXPECT_STREQ(static_cast<char*>(hash_map_get(map, "k11")), "v11");

    char* key = heap_text("k11");
    // Replacing returns the old value, which the caller now has to free. The map goes on using its
    // first key, so the second one is the caller's to free as well.
    void* old = hash_map_put(map, key, heap_text("new"));
    free(key);  // an equal key is not kept
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(static_cast<char*>(old), "v11");
    free(old);
    EXPECT_EQ(map->count, 12);
    EXPECT_STREQ(static_cast<char*>(hash_map_get(map, "k11")), "new");
    EXPECT_EQ(hash_map_get(map, "absent"), nullptr);

    hash_map_clear(map, 1);
    EXPECT_EQ(map->count, 0);
    EXPECT_EQ(hash_map_get(map, "k1"), nullptr);
    hash_map_free(map, 1);
}

TEST(hash_map, many_entries_survive_repeated_doubling) {
    hash_map* map = hash_map_new(string_hash, same_text, 3, 0.75f);
    EXPECT_EQ(map->capacity, 4);
    // The value is i + 1 so that key "0" does not store a null pointer, which would look the same
    // as an absent key.
    for (int i = 0; i < 1000; i++)
        hash_map_put(map, heap_text(std::to_string(i)), reinterpret_cast<void*>(intptr_t(i + 1)));
    EXPECT_EQ(map->count, 1000);
    // A table of 1024 would double at 768 entries, so 1000 need 2048, whose threshold is 1536.
    EXPECT_EQ(map->capacity, 2048);
    for (int i = 0; i < 1000; i++)
        EXPECT_EQ(hash_map_get(map, std::to_string(i).c_str()),
                  reinterpret_cast<void*>(intptr_t(i + 1)));
    // The values are numbers cast to pointers and must not be freed, hence 0.
    hash_map_free(map, 0);
}

TEST(hash_map, one_bucket_map_doubles_on_each_early_insert) {
    hash_map* map = hash_map_new(string_hash, same_text, 0, 0.75f);
    EXPECT_EQ(map->capacity, 1);
    // 0.75 of one bucket is cut to 0, so the first entry already reaches the threshold. It doubles
    // to 2 with threshold 1, and the second entry doubles it to 4 with threshold 3.
    EXPECT_EQ(map->threshold, 0);
    hash_map_put(map, heap_text("a"), nullptr);
    EXPECT_EQ(map->capacity, 2);
    EXPECT_EQ(map->threshold, 1);
    hash_map_put(map, heap_text("b"), nullptr);
    EXPECT_EQ(map->capacity, 4);
    EXPECT_EQ(map->threshold, 3);
    hash_map_free(map, 0);
    hash_map* odd = hash_map_new(string_hash, same_text, 17, 0.75f);
    EXPECT_EQ(odd->capacity, 32);
    hash_map_free(odd, 0);
}

TEST(ptr_array, growth_is_additive) {
    // A size of 0 and a negative step are both replaced by 10. Growth then comes with the 11th
    // push, to 20, and the 21st, to 30.
    ptr_array* array = ptr_array_new(0, -5);
    EXPECT_EQ(array->capacity, 10);
    EXPECT_EQ(array->grow_by, 10);
    for (intptr_t i = 1; i <= 21; i++) {
        EXPECT_EQ(ptr_array_push(array, reinterpret_cast<void*>(i)), i);
        if (i == 11) {
            EXPECT_EQ(array->capacity, 20);
        }
    }
    EXPECT_EQ(array->capacity, 30);
    for (int i = 0; i < 21; i++)
        EXPECT_EQ(ptr_array_get(array, i), reinterpret_cast<void*>(intptr_t(i + 1)));
    ptr_array_free(array, 0);
}

TEST(ptr_array, growth_get_remove_contains) {
    ptr_array* array = ptr_array_new(2, 3);
    EXPECT_EQ(ptr_array_push(array, heap_text("a")), 1);
    EXPECT_EQ(ptr_array_push(array, heap_text("b")), 2);
    EXPECT_EQ(array->capacity, 2);
    EXPECT_EQ(ptr_array_push(array, heap_text("c")), 3);
    EXPECT_EQ(array->capacity, 5);  // grows by grow_by
    ptr_array_push(array, heap_text("d"));

    EXPECT_EQ(ptr_array_contains(array, "c", same_text), 1);
    EXPECT_EQ(ptr_array_contains(array, "z", same_text), 0);
    // Index 4 is within the capacity of 5 but past the four items, so the bound is the count.
    EXPECT_EQ(ptr_array_get(array, 4), nullptr);
    EXPECT_EQ(ptr_array_get(array, -1), nullptr);

    // The removed item is handed to the caller, who frees it; clearing the array later will not.
    char* removed = static_cast<char*>(ptr_array_remove_at(array, 1));
    EXPECT_STREQ(removed, "b");
    free(removed);
    EXPECT_EQ(array->count, 3);
    EXPECT_STREQ(static_cast<char*>(ptr_array_get(array, 1)), "c");  // later items moved down
    EXPECT_STREQ(static_cast<char*>(ptr_array_get(array, 2)), "d");
    EXPECT_EQ(ptr_array_remove_at(array, 3), nullptr);
    EXPECT_EQ(array->count, 3);

    ptr_array_clear(array, 1);
    EXPECT_EQ(array->count, 0);
    ptr_array_free(array, 1);
}

TEST(ptr_list, append_and_remove_at) {
    ptr_list* list = ptr_list_new();
    int values[3] = {1, 2, 3};
    // The list holds addresses of local variables, so it must not free its items.
    for (int& v : values) ptr_list_append(list, &v);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(ptr_list_remove_at(list, list->count - 1), &values[2]);  // last appended
    EXPECT_EQ(ptr_list_remove_at(list, 0), &values[0]);
    EXPECT_EQ(ptr_list_remove_at(list, 5), nullptr);
    EXPECT_EQ(list->count, 1);
    EXPECT_EQ(ptr_list_remove_at(list, 0), &values[1]);
    EXPECT_EQ(list->head, nullptr);
    // All items are out by now, so only the list itself is left to release.
    free(list);
}

}  // namespace
