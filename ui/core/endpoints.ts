// One function per backend operation. Body fields are written in the order
// the backend documents; path parameters go in as they are. Every answer the
// page reads is decoded (decode.ts) before anyone sees it.
import { ApiError, apiDelete, apiGet, apiPost, apiPut, postWithoutToken } from "./api";
import {
  decodeAlarms,
  decodeDestinationList,
  decodeEventPage,
  decodeGameState,
  decodeShop,
  decodeStations,
} from "./decode";
import type { AlarmRecord, Id, LoginResponse } from "./records";
import { storeDeviceToken } from "./token";

export async function login(email: string, code: string): Promise<LoginResponse> {
  const response = await postWithoutToken<LoginResponse>("/desktop/login", { email, code });
  // Without a token the login could not be used; it fails like one that got no answer.
  if (!response || typeof response.token !== "string" || !response.token) throw new ApiError("");
  await storeDeviceToken(response.token);
  return response;
}

export const getState = async () => decodeGameState(await apiGet<unknown>("/desktop/state"));

export const getDestinations = async () => decodeDestinationList(await apiGet<unknown>("/desktop/destinations"));

export const depart = (destinationId: Id, speedTier = 1) =>
  apiPost<unknown>("/desktop/depart", { destinationId, speedTier });

export const returnHome = () => apiPost<unknown>("/desktop/return");

export const getShops = async () => decodeStations(await apiGet<unknown>("/desktop/shops"));

export const getShop = async (shopId: Id) => decodeShop(await apiGet<unknown>(`/desktop/shop/${shopId}`));

export const buyItem = (shopId: Id, itemId: Id, quantity = 1) =>
  apiPost<unknown>(`/desktop/shop/${shopId}/buy`, { itemId, quantity });

export const sellItem = (shopId: Id, itemId: Id, quantity = 1) =>
  apiPost<unknown>(`/desktop/shop/${shopId}/sell`, { itemId, quantity });

export const getEvents = async (page = 1) => decodeEventPage(await apiGet<unknown>(`/desktop/events?page=${page}`));

export const markEventsRead = () => apiPost<unknown>("/desktop/events/mark-read");

export const listAlarms = async () => decodeAlarms(await apiGet<unknown>("/desktop/alarms"));

export const saveAlarm = (record: AlarmRecord) => apiPut<unknown>("/desktop/alarms", record);

export const deleteAlarm = (id: number) => apiDelete<unknown>(`/desktop/alarms/${id}`);
